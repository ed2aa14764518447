#pragma once
// The enhancement view's widget tree: the outer column and the bottom row with the four
// feature buttons and the export button. The view adds the picture and the slider.
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

class Ui_VivantoClass
{
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* AIEnhanceBtn = nullptr;
    QPushButton* LensCorrectBtn = nullptr;
    QPushButton* EyesEnlargeBtn = nullptr;
    QPushButton* FaceEnhanceBtn = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QPushButton* OutputBtn = nullptr;

    void setupUi(QWidget* view);
    void retranslateUi(QWidget* view);
};

namespace Ui {
class VivantoClass : public Ui_VivantoClass {};
}  // namespace Ui
