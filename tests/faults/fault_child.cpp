// A second process for the fault tests: it runs the real program on a base and is killed,
// run without root rights, or limited in the size of the files it may write.
// Usage: fault_child save-loop|save-once|write-config <working folder> [file size limit]
#include "ui/app_state.h"
#include "options/config.h"
#include "ui/main_frame.h"
#include "app/startup.h"
#include "entry/entry_window.h"
#include "entry/save_entry.h"
#include "platform/dialogs.h"
#include "platform/screen.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Says every message on standard output and answers No to every question.
struct PrintedDialogs final : DialogBackend {
    void inform(const QString& title, const QString& text) override { say(title, text); }
    bool ask_yes_no(const QString& title, const QString& text, bool) override { return say(title, text), false; }
    QString ask_text(const QString& title, const QString& prompt, const QString&) override { return say(title, prompt), QString(); }
    QString ask_open_file(const QString& title, const QString&, const QString&) override { return say(title, {}), QString(); }
    QString ask_save_file(const QString& title, const QString&, const QString&) override { return say(title, {}), QString(); }
    QString ask_folder(const QString& title, const QString&) override { return say(title, {}), QString(); }
    static void say(const QString& title, const QString& text)
    {
        std::printf("dialog|%s|%s\n", qPrintable(title), qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        std::fflush(stdout);
    }
};

void fill_entry(int number)
{
    EntryWindow& e = entry_window();
    e.title->setText(QStringLiteral("TITRE %1").arg(number));
    for (QComboBox* choice : {e.storage_choice, e.category_choice}) {
        choice->setCurrentIndex(0);
        emit choice->activated(0);
    }
    e.sub_category_choice->setCurrentIndex(0);
    e.author.name->setText(QStringLiteral("Auteur %1").arg(number));
    e.author.first_name->setText(QStringLiteral("Prénom"));
    e.co_author.name->setText(QStringLiteral("Coauteur %1").arg(number));
    e.co_author.first_name->setText(QStringLiteral("Prénom"));
    e.publisher.name->setText(QStringLiteral("Editeur %1").arg(number));
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
    PrintedDialogs dialogs;
    set_dialog_backend(&dialogs);
    set_screen_size_for_tests(QSize(1024, 768));

    if (mode == QStringLiteral("write-config")) {
        // Writes past the limit fail as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(std::atol(argv[3])), static_cast<rlim_t>(std::atol(argv[3]))};
        setrlimit(RLIMIT_FSIZE, &limit);
        app_state().current_base_path = QStringLiteral("/un/chemin/") + QString(200, QLatin1Char('x')) + QStringLiteral(".mir");
        app_state().bases_folder_path = QStringLiteral("/un/dossier/");
        write_config();
        return 0;
    }
    if (start_application() != StartOutcome::running)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int number = 0; mode == QStringLiteral("save-loop") || number < 1; ++number) {
        open_new_entry();
        fill_entry(number);
        validate_and_save_entry();
        std::printf("saved %d\n", number);
        std::fflush(stdout);
    }
    shutdown_application();
    return 0;
}
