#pragma once
// What the program tests share: the program, the two display scales it runs at, and a
// fixture with its own desktop for each scale.
#include "e2e/program/Desktop.h"

#include <QColor>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace e2e {

// The test program itself needs no screen; Lumaris gets its own X servers.
inline const bool kOffscreen = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

inline const QString kProgram = QStringLiteral(LUMARIS_PROGRAM_DIR "/Lumaris");

struct Scale {
    double factor;
    int width, height;
    const char* tag;
};
inline void PrintTo(const Scale& s, std::ostream* os) { *os << "scale " << s.tag; }

/** Scale 1.0 on a 1920 x 1080 screen and 1.5 on 2880 x 1620, named Scale100 and Scale150. */
#define E2E_INSTANTIATE_AT_BOTH_SCALES(fixture)                                                                 \
    INSTANTIATE_TEST_SUITE_P(Scales, fixture,                                                                   \
                             ::testing::Values(e2e::Scale{1.0, 1920, 1080, "1.0"},                              \
                                               e2e::Scale{1.5, 2880, 1620, "1.5"}),                             \
                             [](const auto& info) {                                                             \
                                 return std::string(info.param.factor == 1.0 ? "Scale100" : "Scale150");        \
                             })

inline bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

/** A desktop of the scale's size with a window manager, started for each test. */
class ProgramOnDesktop : public ::testing::TestWithParam<Scale> {
protected:
    /** `shots` begins the names of the test's screenshots. */
    explicit ProgramOnDesktop(const char* shots) : m_shots(shots) {}

    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(kProgram)) << kProgram.toStdString();
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "import"})
            ASSERT_EQ(QProcess::execute(QStringLiteral("sh"),
                                        {"-c", QStringLiteral("command -v %1 >/dev/null").arg(tool)}), 0)
                << tool << " is missing (scripts/deps.sh installs it)";
        const QString failed = desktop.start(GetParam().width, GetParam().height);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }

    int px(double design) const { return int(design * GetParam().factor); }
    QString shotName(const char* step) const
    {
        return QStringLiteral("%1_%2_%3").arg(QLatin1String(m_shots), QLatin1String(GetParam().tag), QLatin1String(step));
    }
    /** The close button, rightmost in the title bar of the window at `g`. */
    QPoint closeButton(const QRect& g) const { return QPoint(g.right() - px(16), g.top() + px(14)); }

    Desktop desktop;

private:
    const char* m_shots;
};

}  // namespace e2e
