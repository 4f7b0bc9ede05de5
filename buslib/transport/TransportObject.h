#pragma once
// Base of the transport objects (serial port, TCP socket, UDP receiver).
//
// A host callback runs inside the object's own event handlers and may close
// the very connection it was called for, even from a nested event loop (a
// wait of the library). The object is then only shut down; it is deleted
// once the outermost of its handlers has returned, never beneath one.

#include <QObject>

namespace ruvocom {

class TTransportObject : public QObject
{
    Q_OBJECT
public:
    ~TTransportObject() override;

    // Deletes the object through the event loop, after its running
    // handlers have returned.
    void ReleaseLater();

    // Deletes every released object that is in none of its handlers now
    // (at shutdown: the library may be unloaded before the event loop
    // would have deleted them).
    static void DeleteReleased();

protected:
    // Held by every handler of the object while it runs.
    class TBusy
    {
    public:
        explicit TBusy(TTransportObject *owner) : FOwner(owner) { ++FOwner->FBusy; }
        ~TBusy() { FOwner->Leave(); }
        TBusy(const TBusy &) = delete;
        TBusy &operator=(const TBusy &) = delete;

    private:
        TTransportObject *FOwner;
    };

private:
    void Leave();

    int FBusy = 0;
    bool FReleasePending = false;
};

} // namespace ruvocom
