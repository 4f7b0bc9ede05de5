#pragma once
// The communication statistics dialog: the collective failure counters of
// the installation (which the remote interface also offers), their resets
// (right 4023), and the communication quality of every tree node (read
// right 4024), refreshed every second. Non-modal; one at a time; frees
// itself on closing.

#include <QDialog>
#include <QList>

class IAuthorizationInfo;
class IFanCommunicationStatisticData;
class IStatisticManagement;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class TStatisticsModel;

class Tf_Statistics : public QDialog
{
    Q_OBJECT
public:
    using TItemList = QList<IFanCommunicationStatisticData *>;

    // The items are not owned (the installation tree owns its nodes); the
    // list is the dialog's.
    Tf_Statistics(QWidget *owner, const IAuthorizationInfo *authorization, IStatisticManagement *statistics, const TItemList &items);
    ~Tf_Statistics() override;

    // Creates and shows the dialog (or brings the open one to the front).
    static Tf_Statistics *ShowDialog(QWidget *owner, const IAuthorizationInfo *authorization, IStatisticManagement *statistics,
                                     const TItemList &items);
    // The open dialog, if any.
    static Tf_Statistics *Current();

    // Quality text of a node: round(100 - timeouts / answers x 100) and "%",
    // empty without answers.
    static QString QualityText(uint32_t timeouts, uint32_t answers);
    // Width of the quality bar in a cell of that width.
    static int BarWidth(int cellWidth, uint32_t timeouts, uint32_t answers);

    // Replaces the list (the tree was reloaded: its nodes went away).
    void SetItems(const TItemList &items);
    void Refresh();
    void ResetAll();

    QTabWidget *pc_Statistics;
    QLabel *l_Timeouts, *l_ZeroSpeed, *l_OtherFailures, *l_Warnings, *l_FailureSum;
    // Shown while the list holds no fan (a plant without fans).
    QLabel *l_NoFans;
    QPushButton *b_ResetAll, *b_ResetTimeouts, *b_ResetZeroSpeed, *b_ResetOtherFailures, *b_ResetWarnings;
    QTableView *vst_Communication;
    QPushButton *b_OK, *b_Help;
    QTimer *t_Refresh;

    // The refresh interval; tests may shorten it.
    static int RefreshMs;
    // Refreshes so far (tests wait for the next ones).
    int Refreshes = 0;

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override { close(); }

private:
    // The two pages and the button row, in the order of the input focus.
    void buildGeneralPage();
    void buildCommunicationPage(const TItemList &items);
    void buildButtons();
    // The refresh timer and the buttons' commands.
    void connectButtons();
    // The reset buttons need right 4023; the communication page is shown
    // only with right 4024.
    void applyRights();
    void showWhetherFansExist(const TItemList &items);
    const IAuthorizationInfo *FAuthorization;
    IStatisticManagement *FStatistics;
    TStatisticsModel *FModel;
};
