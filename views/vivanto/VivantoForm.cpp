/*
 * Builds the widget tree under the view it is given: a column layout whose one row holds a group
 * of feature buttons in the middle and the export button at the right. Building ends by setting
 * the texts, which can then be set again on their own when the language changes.
 */
#include "views/vivanto/VivantoForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

void Ui_VivantoClass::setupUi(QWidget* view)
{
    // A name the caller has already set is kept.
    if (view->objectName().isEmpty())
        view->setObjectName(QStringLiteral("VivantoClass"));
    view->resize(808, 495);
    verticalLayout_2 = new QVBoxLayout(view);
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    // Replaces the margins of 11 set above; at the starting width of 808 the row gets 808 - 20 -
    // 20 = 768.
    verticalLayout_2->setContentsMargins(20, 10, 20, 18);

    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(20);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // The view is the parent, so it deletes the buttons; the object name is what name-based lookup
    // finds them by.
    auto button = [view](const char* name) {
        auto* b = new QPushButton(view);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    AIEnhanceBtn = button("AIEnhanceBtn");
    horizontalLayout->addWidget(AIEnhanceBtn);
    LensCorrectBtn = button("LensCorrectBtn");
    horizontalLayout->addWidget(LensCorrectBtn);
    EyesEnlargeBtn = button("EyesEnlargeBtn");
    horizontalLayout->addWidget(EyesEnlargeBtn);
    FaceEnhanceBtn = button("FaceEnhanceBtn");
    horizontalLayout->addWidget(FaceEnhanceBtn);
    horizontalLayout_3->addLayout(horizontalLayout);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(20);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalSpacer_2 = new QSpacerItem(628, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer_2);
    OutputBtn = button("OutputBtn");
    horizontalLayout_2->addWidget(OutputBtn);
    horizontalLayout_3->addLayout(horizontalLayout_2);

    // Equal stretch keeps the feature group centred: a row of 768 gives three cells of 256, unless
    // a cell's minimum width needs more.
    horizontalLayout_3->setStretch(0, 1);
    horizontalLayout_3->setStretch(1, 1);
    horizontalLayout_3->setStretch(2, 1);
    verticalLayout_2->addLayout(horizontalLayout_3);

    retranslateUi(view);
    // Matches slots to children by object name, so it must follow the creation and naming of the
    // buttons.
    QMetaObject::connectSlotsByName(view);
}

// Needs setupUi to have run, since it writes through the button pointers.
void Ui_VivantoClass::retranslateUi(QWidget* view)
{
    view->setWindowTitle(QCoreApplication::translate("VivantoClass", "Norvale Lumaris"));
    for (QPushButton* b : {AIEnhanceBtn, LensCorrectBtn, EyesEnlargeBtn, FaceEnhanceBtn, OutputBtn})
        b->setText(QString());
}
