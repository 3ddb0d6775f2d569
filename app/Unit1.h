#pragma once
// The main window: connection fields, drive search, file and directory commands, look-ups, log
// and status bar. Every command blocks the GUI thread while the FTP client works, by design.

#include "Controls.h"
#include "FTPClient.h"
#include "IniFile.h"
#include "NetUpdate.h"
#include "Resolver.h"
#include "Sealing.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TForm2;
class TForm3;

struct TForm1Options {
    // The settings file; empty: settings.ini beside the executable.
    std::string SettingsPath;
    // The folder of the key that seals the password; empty: the user's default.
    std::string KeyFolder;
};

class TForm1 : public QWidget
{
public:
    explicit TForm1(const TForm1Options &options = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // --- Controls, by the names the commands use (owned by the window) ---
    TGroupBox *GroupBox1;
    QLabel *Label1;
    QLineEdit *Edit1;
    QLabel *Label2;
    QLineEdit *Edit2;
    QLabel *Label3;
    QLineEdit *Edit3;
    QCheckBox *CheckBox2;
    QPushButton *Button1;
    QPushButton *Button21;
    QPushButton *Button30;
    QPushButton *Button9;
    QPushButton *Button12;

    TGroupBox *GroupBox2;
    QLabel *Label4;
    QLineEdit *Edit4;
    QPushButton *Button7;
    QLineEdit *Edit5;
    QLineEdit *Edit8;
    QPushButton *Button22;
    QLineEdit *Edit9;
    QPushButton *Button8;

    TGroupBox *GroupBox3;
    QPlainTextEdit *Memo2;
    QPushButton *Button10;

    TGroupBox *GroupBox4;
    QPushButton *Button16;
    QPushButton *Button17;
    QPushButton *Button2;
    QPushButton *Button14;
    QPushButton *Button13;
    QPushButton *Button23;
    QPushButton *Button15;
    QPushButton *Button19;
    QPushButton *Button24;
    QPushButton *Button3;
    QPushButton *Button4;
    QPushButton *Button25;
    QPushButton *Button18;
    QPushButton *Button27;
    QPushButton *Button26;
    QPushButton *Button28;

    TRadioGroup *RadioGroup1;

    TGroupBox *GroupBox5;
    QPlainTextEdit *Memo1;
    QPushButton *Button20;

    QPushButton *Button29;
    QPushButton *Button5;
    QPushButton *Button6;
    QLabel *Label7;
    TStatusBar *StatusBar1;

    QMenu *PopupMenu1;
    QAction *Connect1;
    QAction *Abort1;
    QAction *ClearLog1;
    QAction *ResetAll1;
    QAction *N1;
    QAction *About1;
    QAction *Exit1;

    // --- Components ---
    TFTPClient FTP;
    // The update component; its hidden dialog is made with it. Set up with FTP, before FormCreate.
    TNetUpdate NetUpdate1{this};

    // The look-ups ask this resolver; tests put a scripted one in.
    TResolver *Resolver = &SystemResolver();

    // The About and exit confirmation windows, made after this one by the program start.
    TForm2 *Form2 = nullptr;
    TForm3 *Form3 = nullptr;

    // --- Handlers: program start, settings and connection ---
    void FormCreate(QObject *Sender);
    // The settings file of a program in `folder`, as the file system names it.
    static std::string SettingsFileIn(const QString &folder);
    void Button30Click(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Connect1Click(QObject *Sender);
    void CheckBox2Click(QObject *Sender);
    void FTPConnected(TTCPConnection &Sender);
    void FTPDisconnected(TTCPConnection &Sender);

    // --- Handlers: housekeeping, About and exit ---
    void Button8Click(QObject *Sender);
    void Button9Click(QObject *Sender);
    void Button10Click(QObject *Sender);
    void Button20Click(QObject *Sender);
    void ClearLog1Click(QObject *Sender);
    void Button12Click(QObject *Sender);
    void ResetAll1Click(QObject *Sender);
    void Button5Click(QObject *Sender);
    void About1Click(QObject *Sender);
    void Button6Click(QObject *Sender);
    void Exit1Click(QObject *Sender);

    // --- Handlers: drive search ---
    void Button23Click(QObject *Sender);
    void Button24Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button25Click(QObject *Sender);
    void Button26Click(QObject *Sender);
    void Button27Click(QObject *Sender);
    void Button28Click(QObject *Sender);
    // Fills `dirs` with `root` and every directory below it, breadth-first. When `xbeNames` is
    // given, it gets one entry per directory of `dirs`: the names ending in ".xbe" that the
    // directory's listing held. Stops after the pause in which the end of the program is asked.
    void CollectDirectoryTree(const std::string &root, std::vector<std::string> &dirs,
                              std::vector<std::vector<std::string>> *xbeNames = nullptr);
    // Fills `list` with the paths of the subdirectories of `path`, and `xbeNames`, when given,
    // with the names in it that end in ".xbe". Raises when the listing's lines give no entry.
    void ListSubdirectories(const std::string &path, std::vector<std::string> &list,
                            std::vector<std::string> *xbeNames = nullptr);

    // --- Handlers: file and directory commands ---
    void Button3Click(QObject *Sender);
    void Button4Click(QObject *Sender);
    void Button13Click(QObject *Sender);
    void Button14Click(QObject *Sender);
    void Button15Click(QObject *Sender);
    void Button16Click(QObject *Sender);
    void Button17Click(QObject *Sender);
    void Button18Click(QObject *Sender);
    void Button19Click(QObject *Sender);
    void Button21Click(QObject *Sender);
    void Abort1Click(QObject *Sender);

    // --- Handlers: look-ups ---
    void Button7Click(QObject *Sender);
    void Button22Click(QObject *Sender);

    // --- Handlers: update ---
    void Button29Click(QObject *Sender);
    void NetUpdate1UpdateEnd(QObject *Sender, const std::string &FName, int Error);

    // Adds one line at the end of the log: 8-bit text as the engine gives it, or a widget's text.
    void AddLogLine(const std::string &line);
    void AddLogLine(const QString &line);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createMenu();
    void createComponents();
    void connectHandlers();
    // The steps Connect/Disconnect share, by button and by pop-up item.
    void ConnectOrDisconnect();

    TForm1Options FOptions;
    // The settings made by FormCreate, for the rest of the run.
    std::unique_ptr<TIniFile> SettingsFile;
    std::unique_ptr<TSealing> Sealing;
};

// The look-ups of the "DNS Look Up" group: a host name to its first IPv4 address in dotted form
// (`address` written only when one is found), and a dotted address to its host name ("" when
// there is none).
bool HostNameToAddress(TResolver &resolver, const std::string &hostName, std::string &address);
std::string AddressToHostName(TResolver &resolver, const std::string &address);
