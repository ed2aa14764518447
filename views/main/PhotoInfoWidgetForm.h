/*
 * Declares the holder of the main window's widget pointers, which the main widget inherits so that
 * it can use them as its own members. setupUi fills them and retranslateUi writes the texts
 * through them.
 */
#pragma once
// The main widget's widget tree: object names, designed layout values and texts. The main
// widget scales sizes, sets style keys and icons and connects the signals itself.
#include <QCoreApplication>

// Pointers need no full types, so code that calls into these widgets includes their headers
// itself.
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListView;
class QMainWindow;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// Has no destructor because it owns nothing: the Qt parents and layouts delete the objects.
class Ui_PhotoInfoWidget
{
public:
    // Null until setupUi has run.
    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* EmptyPage = nullptr;
    QGridLayout* gridLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QLabel* DragLabel = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QSpacerItem* horizontalSpacer_5 = nullptr;
    QLabel* FormatLabel = nullptr;
    QSpacerItem* horizontalSpacer_6 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QSpacerItem* horizontalSpacer_3 = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* AddButton = nullptr;
    QSpacerItem* horizontalSpacer_4 = nullptr;
    QSpacerItem* horizontalSpacer_7 = nullptr;
    QSpacerItem* horizontalSpacer_8 = nullptr;
    QWidget* InfoPage = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QListView* PhotoIconView = nullptr;
    QStackedWidget* btnStackedWidget = nullptr;
    QWidget* page = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QPushButton* AddFilesBtn = nullptr;
    QSpacerItem* horizontalSpacer_9 = nullptr;
    QPushButton* OutputButton = nullptr;
    QWidget* page_2 = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QLabel* label = nullptr;

    // Call once per window; a second call would build another tree and overwrite these pointers.
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);
};

namespace Ui {
// Offers the same class under the Ui namespace, the form that Qt's own generated headers use.
class PhotoInfoWidget : public Ui_PhotoInfoWidget {};
}  // namespace Ui
