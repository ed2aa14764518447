#pragma once
// The about dialog's widget tree: logo on the left, name, version and link captions on the
// right, the copyright line centred at the bottom.
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

class Ui_AboutView
{
public:
    QVBoxLayout* verticalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* AboutIconLabel = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* TitleLabel = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* VersionNumLabel = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QLabel* SupportLabel = nullptr;
    QLabel* WebSiteLabel = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QSpacerItem* verticalSpacer_2 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QSpacerItem* horizontalSpacer_3 = nullptr;
    QLabel* InfoLabel = nullptr;
    QSpacerItem* horizontalSpacer_4 = nullptr;

    void setupUi(QWidget* view);
    void retranslateUi(QWidget* view);
};

namespace Ui {
class AboutView : public Ui_AboutView {};
}  // namespace Ui
