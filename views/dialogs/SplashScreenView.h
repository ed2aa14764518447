#pragma once

// The splash: the product logo and a percentage that counts up every 65 ms while the
// program starts. The count is a timed animation, not a measure of progress.

#include "ui_SplashScreenView.h"

#include <QDialog>

class QTimer;

class MySplashScreenView : public QDialog, public Ui_SplashScreenView {
    Q_OBJECT
public:
    MySplashScreenView(QWidget* parent, Qt::WindowFlags flags);
    ~MySplashScreenView() override;

    /** Shows "<value>%..."; a value above 100 stops the counting instead. */
    void setProgress(const int& percent);
    int progressCount() const { return m_progressCount; }
    bool isCounting() const;

public slots:
    void Close();
    void SltTimeout();

private:
    QTimer* m_progressTimer = nullptr;
    int m_progressCount = 0;
};
