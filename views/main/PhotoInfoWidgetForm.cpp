/*
 * Creates the main window's widget tree in code and fills in its translated texts. A central
 * column holds two stacks: the upper one has the empty page and the photo grid, the lower one a
 * button strip and a strip with a blank label. setupUi runs first and once per window, since
 * retranslateUi writes through the pointers it fills; after that retranslateUi can run again at
 * each language change. Page indexes and the row order of the empty page are relied on by the main
 * widget, so changes here have to be matched there.
 */
#include "views/main/PhotoInfoWidgetForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The width is just the preferred one: Expanding lets the spacer take up free room, so an equal
// pair around a widget keeps it centred. The layout that receives the spacer owns it.
QSpacerItem* hSpacer(int w) { return new QSpacerItem(w, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }
}  // namespace

void Ui_PhotoInfoWidget::setupUi(QMainWindow* window)
{
    // A name the caller has already given the window is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("PhotoInfoWidget"));
    window->resize(810, 495);
    window->setMinimumSize(QSize(0, 0));

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout_3 = new QVBoxLayout(centralWidget);
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(11, 11, 11, 11);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    // Replaces the margins of 11 set just above; the last call wins, here and in the other layouts
    // that set margins twice.
    verticalLayout_3->setContentsMargins(20, 0, 20, 0);
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setSpacing(24);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    // A margin of -1 means not set, which comes out as 0 in a nested layout like this one.
    verticalLayout_2->setContentsMargins(-1, 30, -1, 18);

    stackedWidget = new QStackedWidget(centralWidget);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->setMinimumSize(QSize(0, 0));
    stackedWidget->setMaximumSize(QSize(16777215, 16777215));

    // Pages are created without a parent; addWidget on the stack gives them one, and with it an
    // owner.
    EmptyPage = new QWidget();
    EmptyPage->setObjectName(QStringLiteral("EmptyPage"));
    gridLayout = new QGridLayout(EmptyPage);
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(11, 11, 11, 11);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    // Takes exactly three rows, in the order drag text, format text, buttons. The main widget
    // later inserts spacing between them by index.
    verticalLayout = new QVBoxLayout();
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(0);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalSpacer = hSpacer(40);
    horizontalLayout->addItem(horizontalSpacer);
    DragLabel = new QLabel(EmptyPage);
    DragLabel->setObjectName(QStringLiteral("DragLabel"));
    DragLabel->setScaledContents(true);
    DragLabel->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(DragLabel);
    horizontalSpacer_2 = hSpacer(40);
    horizontalLayout->addItem(horizontalSpacer_2);
    verticalLayout->addLayout(horizontalLayout);

    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setSpacing(0);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalSpacer_5 = hSpacer(5);
    horizontalLayout_4->addItem(horizontalSpacer_5);
    FormatLabel = new QLabel(EmptyPage);
    FormatLabel->setObjectName(QStringLiteral("FormatLabel"));
    FormatLabel->setScaledContents(true);
    FormatLabel->setAlignment(Qt::AlignCenter);
    horizontalLayout_4->addWidget(FormatLabel);
    horizontalSpacer_6 = hSpacer(5);
    horizontalLayout_4->addItem(horizontalSpacer_6);
    verticalLayout->addLayout(horizontalLayout_4);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(24);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalSpacer_3 = hSpacer(5);
    horizontalLayout_2->addItem(horizontalSpacer_3);
    OpenButton = new QPushButton(EmptyPage);
    OpenButton->setObjectName(QStringLiteral("OpenButton"));
    // Without focus, a click on the button leaves the keyboard focus where it was. AddFilesBtn
    // does not have this setting.
    OpenButton->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_2->addWidget(OpenButton);
    AddButton = new QPushButton(EmptyPage);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    AddButton->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_2->addWidget(AddButton);
    horizontalSpacer_4 = hSpacer(5);
    horizontalLayout_2->addItem(horizontalSpacer_4);
    verticalLayout->addLayout(horizontalLayout_2);

    // The content sits in column 1 between expanding spacers in columns 0 and 2, which centres it.
    // Cells are given explicitly, so the order of the calls does not matter.
    gridLayout->addLayout(verticalLayout, 0, 1, 1, 1);
    horizontalSpacer_7 = hSpacer(237);
    gridLayout->addItem(horizontalSpacer_7, 0, 2, 1, 1);
    horizontalSpacer_8 = hSpacer(237);
    gridLayout->addItem(horizontalSpacer_8, 0, 0, 1, 1);
    // Pages are numbered in the order they are added: the empty page is 0 and InfoPage, added
    // below, is 1. setActionsVisible switches on these numbers.
    stackedWidget->addWidget(EmptyPage);

    InfoPage = new QWidget();
    InfoPage->setObjectName(QStringLiteral("InfoPage"));
    verticalLayout_4 = new QVBoxLayout(InfoPage);
    verticalLayout_4->setSpacing(6);
    verticalLayout_4->setContentsMargins(11, 11, 11, 11);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    PhotoIconView = new QListView(InfoPage);
    PhotoIconView->setObjectName(QStringLiteral("PhotoIconView"));
    verticalLayout_4->addWidget(PhotoIconView);
    stackedWidget->addWidget(InfoPage);

    verticalLayout_2->addWidget(stackedWidget);

    btnStackedWidget = new QStackedWidget(centralWidget);
    btnStackedWidget->setObjectName(QStringLiteral("btnStackedWidget"));
    page = new QWidget();
    page->setObjectName(QStringLiteral("page"));
    horizontalLayout_5 = new QHBoxLayout(page);
    horizontalLayout_5->setSpacing(0);
    horizontalLayout_5->setContentsMargins(11, 11, 11, 11);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    AddFilesBtn = new QPushButton(page);
    AddFilesBtn->setObjectName(QStringLiteral("AddFilesBtn"));
    horizontalLayout_3->addWidget(AddFilesBtn);
    horizontalSpacer_9 = hSpacer(508);
    horizontalLayout_3->addItem(horizontalSpacer_9);
    OutputButton = new QPushButton(page);
    OutputButton->setObjectName(QStringLiteral("OutputButton"));
    OutputButton->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_3->addWidget(OutputButton);
    horizontalLayout_5->addLayout(horizontalLayout_3);
    // Index 0 is the strip with the add and output buttons, the one that goes with the photo grid.
    btnStackedWidget->addWidget(page);

    // Index 1 has no buttons, just a blank label, so the strip keeps its place under the empty
    // page.
    page_2 = new QWidget();
    page_2->setObjectName(QStringLiteral("page_2"));
    horizontalLayout_6 = new QHBoxLayout(page_2);
    horizontalLayout_6->setSpacing(6);
    horizontalLayout_6->setContentsMargins(11, 11, 11, 11);
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    label = new QLabel(page_2);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout_6->addWidget(label);
    btnStackedWidget->addWidget(page_2);

    verticalLayout_2->addWidget(btnStackedWidget);
    verticalLayout_3->addLayout(verticalLayout_2);

    // The window takes ownership of centralWidget, and through it of the pages, layouts and
    // buttons below.
    window->setCentralWidget(centralWidget);
    // Has to follow the creation of the widgets, because it writes to them without checking for
    // null.
    retranslateUi(window);
    stackedWidget->setCurrentIndex(0);
    btnStackedWidget->setCurrentIndex(0);
    // Finds children by object name and connects slots named on_<object>_<signal>, so it comes
    // after the names are set. The main widget's own slots are named differently and are connected
    // in its constructor.
    QMetaObject::connectSlotsByName(window);
}

// Sets texts and nothing else, so it can be repeated. The context and the English source text
// together form the lookup key: changing either one here without the translation files leaves the
// text in English.
void Ui_PhotoInfoWidget::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(QCoreApplication::translate("PhotoInfoWidget", "Norvale Lumaris"));
    DragLabel->setText(QCoreApplication::translate("PhotoInfoWidget", "Drag photos here"));
    FormatLabel->setText(
        QCoreApplication::translate("PhotoInfoWidget", "RAW,JPEG,TIFF or PNG, at least 800*600px"));
    OpenButton->setText(QCoreApplication::translate("PhotoInfoWidget", "Open Example"));
    AddButton->setText(QCoreApplication::translate("PhotoInfoWidget", "Add Photo"));
    AddFilesBtn->setText(QCoreApplication::translate("PhotoInfoWidget", "Add Files"));
    OutputButton->setText(QCoreApplication::translate("PhotoInfoWidget", "Output"));
    // Keeps the label blank in every language; there is nothing to translate.
    label->setText(QString());
}
