// The generated style sheet parses and styles the widgets that carry its keys; the test saves
// a picture of them under the build folder for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "SkinTestSupport.h"

using namespace skintest;

namespace {

QStringList g_warnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(text);
}

QPushButton* button(const char* key, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setProperty(STYLE_KEY, key);
    b->setFixedSize(118, 32);
    return b;
}

TEST(StyleSheetLook, ParsesAndStylesKeyedWidgets)
{
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        auto m = managerAtScale(scale);
        ASSERT_EQ(m->init(0, skinNames(), builtInEdition(), generatedSkinRoot()), 3);
        m->loadStyleSheet();
        const QString sheet = m->styleSheet().replace(QStringLiteral("%1"),
                                                      QApplication::font().family());
        g_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        qApp->setStyleSheet(sheet);

        QWidget page;
        page.setFixedSize(int(520 * scale), int(200 * scale));
        page.setStyleSheet(QStringLiteral("QWidget#page { background: #1e2228; }"));
        page.setObjectName(QStringLiteral("page"));
        auto* column = new QVBoxLayout(&page);
        auto* row = new QHBoxLayout;
        QPushButton* accent = button("BLUE_GREEN_BTN", "OK", &page);
        QPushButton* skip = button("UPDATE_SKIP", "Skip", &page);
        QPushButton* off = button("OUTPUT_BUTTONS", "PNG", &page);
        QPushButton* on = button("OUTPUT_BUTTONS", "JPEG", &page);
        on->setCheckable(true);
        on->setChecked(true);
        QPushButton* disabled = button("BLUE_GREEN_BTN", "Disabled", &page);
        disabled->setEnabled(false);
        for (QPushButton* b : {accent, skip, off, on, disabled})
            row->addWidget(b);
        column->addLayout(row);
        auto* warning = new QLabel(QStringLiteral("There is not enough disk space."), &page);
        warning->setProperty(STYLE_KEY, "OUTPUT_WARNINGLABLE");
        column->addWidget(warning);
        auto* edit = new QLineEdit(QStringLiteral("/home/user/Pictures"), &page);
        edit->setProperty(STYLE_KEY, "OUTPUT_PATHEDIT");
        column->addWidget(edit);
        auto* combo = new QComboBox(&page);
        combo->setProperty(STYLE_KEY, "OUTPUT_COMBOBOX");
        combo->addItems({QStringLiteral("8 bits"), QStringLiteral("16 bits")});
        column->addWidget(combo);
        column->addWidget(new QCheckBox(QStringLiteral("Do not ask again"), &page));
        page.show();
        QApplication::processEvents();
        const QImage shot = page.grab().toImage();
        qInstallMessageHandler(previous);

        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
        // The accent button is painted in the accent colour, the warning in red.
        const QPoint inAccent = accent->geometry().topLeft() + QPoint(6, 6);
        EXPECT_EQ(shot.pixelColor(inAccent), QColor("#1fb5a3"));
        EXPECT_EQ(warning->palette().color(QPalette::WindowText), QColor("#e5484d"));
        EXPECT_EQ(accent->font().pixelSize(), std::lround(13 * scale));
        const QString dir = QStringLiteral(VEXEL_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        shot.save(dir + QStringLiteral("/skin_style_%1.png").arg(scale == 1.0 ? "100" : "150"));
        qApp->setStyleSheet(QString());
    }
}

}  // namespace
