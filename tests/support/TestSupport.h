#pragma once
// Shared test helpers: a pseudo-terminal that stands in for a serial device, a settings file
// that points Com1 at it, and waiting for a condition with a deadline while the event loop runs.
#include <QByteArray>
#include <QString>
#include <functional>
#include <unistd.h>

// An openpty pair: the program opens SlavePath() like a serial device; the test talks through
// the master side, which is raw. The slave is made raw too, or left as the kernel makes a fresh
// terminal (echo, CR to LF, canonical input, XON/XOFF), as a freshly plugged adapter comes.
class TPty {
public:
    enum TSlave { RawSlave, KernelDefaults };
    explicit TPty(TSlave Slave = RawSlave);
    ~TPty();
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    const QString& SlavePath() const { return FSlavePath; }
    int Master() const { return FMaster; }
    // Writes all of Data to the master side.
    void Send(const QByteArray& Data);
    // Reads what the program wrote, waiting up to TimeoutMs for at least Count bytes in all.
    QByteArray Receive(int Count, int TimeoutMs = 5000);
    // Closes the master: the program sees a hang-up.
    void CloseMaster();

private:
    int FMaster = -1;
    QString FSlavePath;
};

// Writes the settings file (SettingsFileName) anew with Com1 standing for Device; true when done.
bool MapCom1(const QString& Device);

// Runs the event loop until Condition holds or TimeoutMs passes; true when it held.
bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs = 5000);

// CPU time the whole process has used so far, in seconds.
double CpuSeconds();

// Root ignores file permissions: a test of a refused write runs its write as nobody.
class TUnprivileged {
public:
    TUnprivileged() : FWasRoot(geteuid() == 0)
    {
        if (FWasRoot)
            FOk = seteuid(65534) == 0;
    }
    ~TUnprivileged()
    {
        if (FWasRoot)
            (void)seteuid(0);
    }

    bool Ok() const { return FOk; }

private:
    bool FWasRoot;
    bool FOk = true;
};

