// Every page and alert kind in both layouts, compared with the pictures kept in
// tests/ui/golden/. Two pixels differ when a colour channel is more than kChannelSlack apart; a
// picture passes while at most kDifferingShare of its pixels differ, which absorbs a changed
// glyph edge but not a moved text, box or picture. A failing picture leaves beside the build a
// difference picture (differing pixels red over a pale copy of the expected one) and the
// actual picture. TARN_UPDATE_GOLDENS=1 rewrites the goldens instead, for a change that moves
// pixels on purpose.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <map>
#include <string>

#include "ui/preview/preview_driver.h"

namespace tarn {
namespace {

constexpr int kChannelSlack = 48;
constexpr double kDifferingShare = 0.002;  // 0.2 % of the pixels

struct Comparison {
    long differing = 0;
    long total = 0;
    QImage difference;
};

Comparison Compare(const QImage& expected, const QImage& actual) {
    Comparison c;
    c.total = static_cast<long>(expected.width()) * expected.height();
    c.difference = QImage(expected.size(), QImage::Format_RGB32);
    for (int y = 0; y < expected.height(); ++y) {
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(c.difference.scanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            const bool differs = std::abs(qRed(e[x]) - qRed(a[x])) > kChannelSlack ||
                                 std::abs(qGreen(e[x]) - qGreen(a[x])) > kChannelSlack ||
                                 std::abs(qBlue(e[x]) - qBlue(a[x])) > kChannelSlack;
            if (differs) ++c.differing;
            const int pale = 192 + qGray(e[x]) / 4;
            d[x] = differs ? qRgb(255, 0, 0) : qRgb(pale, pale, pale);
        }
    }
    return c;
}

TEST(Goldens, EveryPageAndAlertLooksAsKept) {
    const QString goldens = QStringLiteral(TARN_GOLDEN_DIR);
    const QString failures = QStringLiteral(TARN_GOLDEN_FAILURES);
    const bool update = std::getenv("TARN_UPDATE_GOLDENS") != nullptr;
    if (update) QDir().mkpath(goldens);
    QDir(failures).removeRecursively();
    int compared = 0;
    ForEachScreenshot(
        [&](const QString& name, const QPixmap& shot) {
            const QImage actual = shot.toImage().convertToFormat(QImage::Format_RGB32);
            const QString file = goldens + QLatin1Char('/') + name + QStringLiteral(".png");
            if (update) {
                ASSERT_TRUE(actual.save(file)) << file.toStdString();
                return;
            }
            const QImage expected(file);
            ASSERT_FALSE(expected.isNull())
                << file.toStdString() << " is missing; TARN_UPDATE_GOLDENS=1 writes it";
            ++compared;
            auto keep = [&](const QImage& difference) {
                QDir().mkpath(failures);
                const QString stem = failures + QLatin1Char('/') + name;
                actual.save(stem + QStringLiteral("-actual.png"));
                if (!difference.isNull()) difference.save(stem + QStringLiteral("-diff.png"));
                return stem.toStdString();
            };
            if (expected.size() != actual.size()) {
                ADD_FAILURE() << name.toStdString() << ": size " << actual.width() << "x"
                              << actual.height() << ", kept " << expected.width() << "x"
                              << expected.height() << "; see " << keep(QImage()) << "-actual.png";
                return;
            }
            const Comparison c = Compare(expected.convertToFormat(QImage::Format_RGB32), actual);
            const double share = static_cast<double>(c.differing) / c.total;
            if (share > kDifferingShare)
                ADD_FAILURE() << name.toStdString() << ": " << c.differing << " pixels differ ("
                              << share * 100 << " %, allowed " << kDifferingShare * 100
                              << " %); see " << keep(c.difference) << "-diff.png";
        },
        true);
    if (!update) {
        EXPECT_GT(compared, 0);
    }
}

}  // namespace
}  // namespace tarn
