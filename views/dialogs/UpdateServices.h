#pragma once
// The update, patch and statistics services as the service object reaches them: the
// ServiceSeam the program installs at start-up, and the update check behind the view.
#include <QPointer>
#include <QStringList>

#include "services/ServiceSeam.h"

class CPatchUpdate;
class RegThread;
class UpdateCheck;
class MyUpdateView;

class UpdateServiceSeam : public ServiceSeam
{
public:
    void identify(const ProductIdentity& identity) override;
    void setProxy(const QNetworkProxy& proxy) override;
    QObject* startStatisticsVisit(const QString& link, int kind, QObject* parent) override;
    void firstUpdateQuery(const QStringList& productNames, QObject* context,
                          std::function<void(int)> done) override;
    void cleanup() override;

private:
    void endFirstQuery();
    QPointer<RegThread> m_firstQuery;
};

/** Installs the real services; call once at start-up, before the controller is built. */
void installUpdateServices();

/** The one update check of the program; `view` gets its pages (not owned). */
UpdateCheck& updateCheck();
void attachUpdateView(MyUpdateView* view);

/** The patch check of this start (PhotoInfoWidget::CheckPatchUpdate): returns the
 *  updater to keep (it owns its work folder) or null when no check ran. */
CPatchUpdate* runPatchCheck();
