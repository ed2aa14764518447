#pragma once
// The preview flow: one job per opening or feature switch, each with its own serial and
// picture files; the strength slider asks the engine on the GUI thread.
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QVector>

class Controller;
class CTableItem;
class ExportPhotoThread;
struct EngineSwitches;

class PreviewFlow : public QObject
{
    Q_OBJECT
public:
    explicit PreviewFlow(Controller& controller);
    ~PreviewFlow() override;

    /** Opens the enhancement view for the photo at `index`, the example photo when it is
     *  not valid, and starts its job. */
    void show(const QModelIndex& index);
    void start(int mode);
    /** Ends the job on show: at once when it is not running, else at its next step. */
    bool stop();
    /** Ends the job (photo key, serial) and removes its pictures. */
    void end(const QString& key, int serial);
    /** The serial of the job on show. */
    int serial() const { return m_serial; }
    /** True when a job reads `item` (it does until it is destroyed). */
    bool holds(const CTableItem* item) const;
    void wake();
    /** Asks every job to stop; endAll then waits for each and deletes it (at exit). */
    void stopAll();
    void endAll();

    void setSliderValue(int position, int value);
    void setLensCorrection(bool on);
    void setFaceEnhance(bool on);
    void setEyesEnhance(bool on);

    /** The switches a job of `item` starts with: the stored settings and its strength. */
    static EngineSwitches currentSwitches(const CTableItem* item);

private:
    void finished(int serial, CTableItem* item, const QString& right, const QByteArray& content);
    /** Gives `item` the list thumbnail its job made, when it is still listed. */
    void keepThumbnail(CTableItem* item, const QString& made);
    void failed(int serial, const QString& message);
    void rerender(int viewState);

    Controller& m_controller;
    QVector<QPointer<ExportPhotoThread>> m_workers;
    int m_serial = 0;
    int m_answeredSerial = 0;   // the job whose own picture came
};
