#pragma once
// The photos open in the engine, by photo key. A handle is shared: the map holds one
// reference and every worker that uses it holds another, and the engine handle is closed
// when the last of them lets go, so a close never pulls a handle from under a worker.
#include "engine/api/Vexel.h"

#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <memory>

/** One engine handle; closed (Vexel_close_handle) when the object goes. */
class EngineHandle
{
public:
    explicit EngineHandle(ProcessorHandle handle) : raw(handle) {}
    ~EngineHandle();
    EngineHandle(const EngineHandle&) = delete;
    EngineHandle& operator=(const EngineHandle&) = delete;
    ProcessorHandle get() const { return raw; }

    /** Opens the photo at `path` (Vexel_open_handle); null when the engine cannot. */
    static std::shared_ptr<EngineHandle> open(const QString& path);

private:
    ProcessorHandle raw;
};

using SharedHandle = std::shared_ptr<EngineHandle>;
Q_DECLARE_METATYPE(SharedHandle)

/** The engine handle of the raw value, 0 for none. */
inline ProcessorHandle rawHandle(const SharedHandle& handle) { return handle ? handle->get() : nullptr; }

class OpenHandleMap
{
public:
    /** The process-wide map. */
    static OpenHandleMap& instance();

    /** The handle stored for the photo, or null (also for a photo the engine could not
     *  open). The caller keeps the handle alive for as long as it holds the result. */
    SharedHandle find(const QString& photo) const;
    /** True when the photo has an entry, also one with no handle. */
    bool contains(const QString& photo) const;
    /** Drops the entry (the photo left the list or its record was replaced); the engine
     *  handle is closed as soon as no worker uses it. */
    void remove(const QString& photo);
    /** The opener's step: drops every other entry (one photo is open at a time) and stores
     *  `handle` for the photo, also a null one. */
    void replace(const QString& photo, SharedHandle handle);
    /** Drops every entry. */
    void clear();
    int size() const;

private:
    OpenHandleMap() = default;
    mutable QMutex lock;
    QMap<QString, SharedHandle> handles;
};
