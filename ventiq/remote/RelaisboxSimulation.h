#pragma once
// The relay-box simulation: up to 16 simulated USB relay boxes with their IO
// groups, relays and digital inputs, edited in a grid. The REST IO-group
// methods work only against this simulation; no remote path reaches the real
// relay box. The main window makes it once, the first time its development
// menu asks for it, and it lives until the main window goes.

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <cstdint>

class QPushButton;
class QTableWidget;

// One simulated box.
struct TMockRelais
{
    uint8_t RelaisNumber = 0;      // 0 to 15 (grid row - 1)
    uint8_t RelaisStatus = 0;      // 0 box missing, 1 present, 2 IO group without relay
    uint8_t IOGroups = 0;          // IO groups (bits 0 to 7) the box serves
    uint8_t RelaisValue = 0;       // relay outputs, one bit per IO group
    uint8_t DigitalInputValue = 0; // digital inputs, one bit per IO group
};

// The state of one IO group as the REST interface reports it.
struct TIOGroupInfo
{
    QString IOGroupID;
    int32_t IOGroupStatus = 0;
    int32_t RelayStatus = 0;
    int32_t DigitalInputStatus = 0;
};

class Tf_RelaisboxMockForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kBoxes = 16;

    explicit Tf_RelaisboxMockForm(QWidget *owner = nullptr);
    ~Tf_RelaisboxMockForm() override;

    // The simulation of the process (null when none exists).
    static Tf_RelaisboxMockForm *Current();

    // "box:bit" of every IO group, box by box in list order.
    QStringList GetIOGroups() const;
    // The address is URL-encoded "box:bit". False when it has not exactly
    // two parts or no box serves it; a part that is not a decimal number
    // raises std::invalid_argument.
    bool TryGetIOGroupInfo(const QString &IOGroupAddress, TIOGroupInfo &IOGroupInfo) const;
    // 0 switched, 1 box missing, 2 IO group without relay, 3 address not
    // found or not of the form box:bit. Raises like TryGetIOGroupInfo.
    int SetIOGroupRelay(const QString &IOGroupAddress, uint8_t RelayValue);

    // "&Daten aktualisieren": the grid into the list. False (list
    // unchanged) with the message when a cell cannot be read.
    bool TakeGrid(QString *error = nullptr);
    // "&Anzeige aktualisieren": the list into the grid.
    void ShowList();

    const QList<TMockRelais> &RelaisList() const { return FRelaisList; }

    QTableWidget *sg_Relais = nullptr;
    QPushButton *b_OK = nullptr, *b_ShowList = nullptr, *b_TakeGrid = nullptr;

    void done(int r) override;

protected:
    // The texts follow the program's language (the form lives as long as
    // the main window, through a change of language).
    void changeEvent(QEvent *event) override;

private:
    void SetGridDefaults();
    // Title, column headings and buttons in the current language; the form
    // widens to show every heading whole.
    void retranslate();
    // Box and bit mask of an address; false when it is not two parts.
    static bool splitAddress(const QString &address, int &box, uint32_t &mask);

    QList<TMockRelais> FRelaisList;
    static QPointer<Tf_RelaisboxMockForm> FCurrent;
};
