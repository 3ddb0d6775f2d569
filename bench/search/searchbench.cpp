// One timed drive search through the real main window, on the offscreen platform, for
// bench/search/run.sh.
//
//   tarnwick-searchbench HOST PORT USER PASSWORD passive|active shown|hidden DRIVE RESULTS_FILE
//
// Logs in as the Connect button does, clicks the drive's button and times the click. With the
// window shown, the status bar really repaints at every directory, as on a desktop; hidden, the
// repaint does nothing, which leaves the engine and the search alone. A zero-interval timer fires at
// the search's pauses (one after each directory of each phase); the gaps between its firings are
// the time one directory takes. Prints one line of key=value figures and writes the lines the
// search added to "XBE Files" to RESULTS_FILE; any error goes to stderr with exit 1.

#include "Application.h"
#include "Dialogs.h"
#include "Latin1.h"
#include "Unit1.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

// A box would wait for a user who is not there: every error is counted and printed instead.
class TBenchDialogs : public TDialogs
{
public:
    int Errors = 0;

    TMsgResult MessageBox(QWidget *, const QString &text, const QString &, TMsgIcon, TMsgButtons) override
    {
        ++Errors;
        std::fprintf(stderr, "%s\n", FromQ(text).c_str());
        return TMsgResult::Ok;
    }
    std::optional<QString> InputBox(QWidget *, const QString &, const QString &, const QString &,
                                    int) override
    {
        return std::nullopt;
    }
    std::optional<QString> OpenFileName(QWidget *, const QString &, const QString &, const QString &,
                                        const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> SaveFileName(QWidget *, const QString &, const QString &, const QString &,
                                        const QString &) override
    {
        return std::nullopt;
    }
    bool ShellOpen(const QString &) override { return false; }
};

long PeakRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Percentile(std::vector<double> sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[i];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 9 || (std::strcmp(argv[5], "passive") != 0 && std::strcmp(argv[5], "active") != 0) ||
        (std::strcmp(argv[6], "shown") != 0 && std::strcmp(argv[6], "hidden") != 0)) {
        std::fprintf(stderr,
                     "usage: %s HOST PORT USER PASSWORD passive|active shown|hidden DRIVE RESULTS_FILE\n",
                     argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication app(argc, argv);
    app.SetTitle(ApplicationTitle);
    TBenchDialogs dialogs;
    SetDialogs(&dialogs);

    QTemporaryDir settings;
    if (!settings.isValid()) {
        std::fprintf(stderr, "no temporary folder for the settings\n");
        return 1;
    }
    auto form = std::make_unique<TForm1>(
        TForm1Options{FromQ(settings.filePath("settings.ini")), FromQ(settings.filePath("keys"))});
    if (std::strcmp(argv[6], "shown") == 0)
        form->show();
    TApplication::ProcessMessages();

    const std::map<std::string, QPushButton *> buttons = {
        {"c", form->Button23}, {"e", form->Button24}, {"f", form->Button2},  {"x", form->Button25},
        {"y", form->Button26}, {"z", form->Button27}, {"d", form->Button28},
    };
    const auto button = buttons.find(argv[7]);
    if (button == buttons.end()) {
        std::fprintf(stderr, "no drive %s\n", argv[7]);
        return 2;
    }

    form->Edit1->setText(QString::fromLatin1(argv[1]));
    form->Edit2->setText(QString::fromLatin1(argv[3]));
    form->Edit3->setText(QString::fromLatin1(argv[4]));
    form->FTP.Port = std::atoi(argv[2]);
    form->FTP.ReadTimeout = 30000;
    if (std::strcmp(argv[5], "passive") == 0)
        form->CheckBox2->setChecked(true);
    form->Button1->click();
    if (dialogs.Errors || !form->FTP.Connected())
        return 1;
    const long rssBefore = PeakRssKib();

    QElapsedTimer clock;
    std::vector<qint64> pauses;
    pauses.reserve(1 << 16);
    QTimer pauseProbe;
    pauseProbe.setInterval(0);
    QObject::connect(&pauseProbe, &QTimer::timeout, [&] { pauses.push_back(clock.nsecsElapsed()); });
    pauseProbe.start();

    clock.start();
    button->second->click();
    const qint64 elapsed = clock.nsecsElapsed();
    pauseProbe.stop();
    if (dialogs.Errors)
        return 1;

    std::vector<double> gapsMs;
    qint64 previous = 0;
    for (qint64 t : pauses) {
        gapsMs.push_back(static_cast<double>(t - previous) / 1e6);
        previous = t;
    }
    std::sort(gapsMs.begin(), gapsMs.end());

    const QStringList lines = form->Memo2->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::ofstream out(argv[8], std::ios::binary);
    for (const QString &line : lines)
        out << FromQ(line) << '\n';

    form->Button1->click(); // QUIT
    std::printf("results=%lld seconds=%.6f pauses=%zu gap_p50_ms=%.3f gap_p99_ms=%.3f gap_max_ms=%.3f "
                "rss_before_kib=%ld peak_rss_kib=%ld\n",
                static_cast<long long>(lines.size()), static_cast<double>(elapsed) / 1e9, pauses.size(),
                Percentile(gapsMs, 0.5), Percentile(gapsMs, 0.99), gapsMs.empty() ? 0.0 : gapsMs.back(),
                rssBefore, PeakRssKib());
    form.reset();
    SetDialogs(nullptr);
    return 0;
}
