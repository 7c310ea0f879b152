#pragma once

#include <gtest/gtest.h>

#include <string>

#include "network/console_command.h"
#include "tests/network/netns_lan.h"

namespace tarn::testing {

// A whole wizard run on the LAN of network namespaces: from SetUp on, every thread and socket
// the run makes belongs to the "pc" namespace. Skipped where namespaces cannot be made.
template <class Param>
class NetnsWizardTest : public ::testing::TestWithParam<Param> {
  protected:
    void SetUp() override {
        const std::string reason = lan_.SetUp();
        if (!reason.empty()) GTEST_SKIP() << "skipped: " << reason;
        ASSERT_TRUE(lan_.EnterPc());
    }
    void TearDown() override {
        WaitForDetachedCommands();
        lan_.TearDown();
    }

    NetnsLan lan_;
};

}  // namespace tarn::testing
