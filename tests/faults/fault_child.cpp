// A second process for the fault tests: it runs the real program on a base and is killed,
// run without root rights, or limited in the size of the files it may write.
// Usage: fault_child save-loop|save-once|write-config|rename-loop|switch-loop|start|sub-categories <working folder>
//        [file size limit for write-config, count for sub-categories]
#include "ui/app_state.h"
#include "options/config.h"
#include "options/bases_options.h"
#include "options/base_switching.h"
#include "catalogue/categories.h"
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
#include <QPushButton>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Says every message on standard output, answers No to every question and `typed` to every prompt.
struct PrintedDialogs final : DialogBackend {
    QString typed;
    void inform(const QString& title, const QString& text) override { say(title, text); }
    bool ask_yes_no(const QString& title, const QString& text, bool) override { return say(title, text), false; }
    bool ask_retry(const QString& title, const QString& text, const QString&) override { return say(title, text), false; }
    QString ask_text(const QString& title, const QString& prompt, const QString&) override { return say(title, prompt), typed; }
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
        std::printf("%s\n", write_config().toUtf8().constData());
        return 0;
    }
    if (start_application() != StartOutcome::running)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    if (mode == QStringLiteral("start")) {
        std::printf("current|%s\n", qPrintable(app_state().current_base_path));
        shutdown_application();
        return 0;
    }
    if (mode == QStringLiteral("rename-loop")) {
        // The current base renamed again and again through the Options tab, between two names.
        for (int number = 0;; ++number) {
            dialogs.typed = number % 2 == 0 ? QStringLiteral("beta") : QStringLiteral("alpha");
            select_id(bases_options().bases_list, app_state().bases_list_entries.indexOf(app_state().current_base_path));
            bases_options().rename_base->click();
            std::printf("done %d\n", number);
            std::fflush(stdout);
        }
    }
    if (mode == QStringLiteral("switch-loop")) {
        // From one base of the folder to the other, again and again, as a click in the list does.
        for (int number = 0;; ++number) {
            switch_base(app_state().bases_list_entries.value(number % 2));
            std::printf("done %d\n", number);
            std::fflush(stdout);
        }
    }
    if (mode == QStringLiteral("sub-categories")) {
        std::getchar(); // both programs start together
        int failed = 0;
        for (int number = 0; number < std::atoi(argv[3]); ++number)
            if (create_sub_category(10, QStringLiteral("sous-catégorie %1").arg(number)) != CategoryOutcome::done)
                ++failed;
        std::printf("failed %d\n", failed);
        shutdown_application();
        return 0;
    }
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
