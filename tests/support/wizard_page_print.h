#pragma once

#include <ostream>

#include "wizard/wizard_page.h"

namespace tarn {

// Test messages and failed expectations show a page by its number, as the page trail's tags and
// the report know it.
inline std::ostream& operator<<(std::ostream& out, WizardPage page) {
    return out << PageNumber(page);
}

// Tables of cases name pages by their numbers.
inline WizardPage PageNumbered(int number) {
    return static_cast<WizardPage>(number);
}

}  // namespace tarn
