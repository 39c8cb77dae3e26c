#include "practice/Progress.h"
#include "sql/SqlTokens.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr qint64 MaxFileBytes = qint64(16) << 20;
// Another run holds the lock only while it reads and writes the file.
constexpr int LockWaitMs = 5000;

QString shown(const QString& file)
{
    return QStringLiteral("„%1“").arg(QDir::toNativeSeparators(file));
}

// A link could lead the write to any file of the user's: it is neither read nor written.
QString linkFault(const QString& file)
{
    return QStringLiteral("Soubor s postupem v úlohách %1 je odkaz na jiný soubor; program ho nečte ani "
                          "nepřepisuje, a postup se proto neuloží. Odkaz smažte, soubor pak vznikne znovu.")
        .arg(shown(file));
}

QString unwritable(const QString& file)
{
    return QStringLiteral("Postup v úlohách nelze uložit do souboru %1 (do složky nelze zapisovat, nebo je "
                          "disk plný); úlohy jdou řešit dál, jen se postup neuloží.")
        .arg(shown(file));
}

}  // namespace

QString Progress::DefaultFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("progress.json"));
}

Progress::Progress(const QString& file) : file_(file)
{
    switch (read(&sets_)) {
    case FileState::Corrupt:
        error_ = QStringLiteral("Uložený postup v úlohách nejde přečíst (soubor %1 je poškozený); "
                                "začíná se od začátku.")
                     .arg(shown(file_));
        break;
    case FileState::Link:
        error_ = linkFault(file_);
        break;
    default:
        break;
    }
}

QString Progress::TaskKey(const PracticeTask& task)
{
    // Words in one case and single spaces between tokens; constants and quoted names as written.
    QStringList tokens;
    for (const SqlText::Token& t : SqlText::Tokenize(task.Expected)) {
        const QString text = t.text(task.Expected).toString();
        tokens.append(t.kind == SqlText::Token::Word ? text.toLower() : text);
    }
    const QByteArray hash = QCryptographicHash::hash(tokens.join(u' ').toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(hash.toHex().left(16)) + u' ' + task.Title;
}

bool Progress::IsSolved(const TaskSet& set, int task) const
{
    if (task < 0 || task >= set.Tasks.size())
        return false;
    const auto it = sets_.constFind(set.Id);
    return it != sets_.cend() && it->solved.contains(TaskKey(set.Tasks[task]));
}

void Progress::SetSolved(const TaskSet& set, int task, bool solved)
{
    if (task < 0 || task >= set.Tasks.size() || IsSolved(set, task) == solved)
        return;
    QSet<QString>& keys = sets_[set.Id].solved;
    const QString key = TaskKey(set.Tasks[task]);
    if (solved)
        keys.insert(key);
    else
        keys.remove(key);
    changed_[set.Id].solved.insert(key, solved);
}

int Progress::SolvedCount(const TaskSet& set) const
{
    int count = 0;
    for (int i = 0; i < set.Tasks.size(); ++i)
        count += IsSolved(set, i);
    return count;
}

int Progress::CurrentTask(const TaskSet& set) const
{
    const auto it = sets_.constFind(set.Id);
    if (it == sets_.cend())
        return 0;
    for (int i = 0; i < set.Tasks.size(); ++i)
        if (TaskKey(set.Tasks[i]) == it->current)
            return i;
    return 0;
}

void Progress::SetCurrentTask(const TaskSet& set, int task)
{
    if (task < 0 || task >= set.Tasks.size())
        return;
    const QString key = TaskKey(set.Tasks[task]);
    if (sets_.value(set.Id).current == key)
        return;
    sets_[set.Id].current = key;
    changed_[set.Id].current = true;
}

Progress::FileState Progress::read(Sets* sets) const
{
    sets->clear();
    if (!file_.isEmpty() && QFileInfo(file_).isSymLink())
        return FileState::Link;
    QFile file(file_);
    if (file_.isEmpty() || !file.exists())
        return FileState::Missing;
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes)
        return FileState::Corrupt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(MaxFileBytes), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || !document.object().value(QLatin1String("sets")).isObject())
        return FileState::Corrupt;
    // Entries of the wrong shape are passed over: what can be read of the rest still counts.
    const QJsonObject all = document.object().value(QLatin1String("sets")).toObject();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        SetProgress progress;
        for (const QJsonValue& key : entry.value(QLatin1String("solved")).toArray())
            if (key.isString())
                progress.solved.insert(key.toString());
        progress.current = entry.value(QLatin1String("current")).toString();
        sets->insert(it.key(), progress);
    }
    return FileState::Read;
}

bool Progress::Save()
{
    if (changed_.isEmpty())
        return true;
    if (file_.isEmpty()) {
        error_ = QStringLiteral("Postup v úlohách nelze uložit: není známa složka pro data uživatele.");
        return false;
    }
    QDir().mkpath(QFileInfo(file_).absolutePath());
    // Runs of the program save one after another, each onto what the one before wrote.
    QLockFile lock(file_ + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs)) {
        error_ = lock.error() == QLockFile::LockFailedError
                     ? QStringLiteral("Postup v úlohách se teď nepodařilo uložit do souboru %1: jiný spuštěný "
                                      "program Quervo ho právě zapisuje. Uloží se při další změně.")
                           .arg(shown(file_))
                     : unwritable(file_);
        return false;
    }
    Sets onDisk;
    switch (read(&onDisk)) {
    case FileState::Link:
        error_ = linkFault(file_);
        return false;
    case FileState::Corrupt: {
        // Kept aside rather than overwritten, in case someone wants to look at it.
        const QString aside = file_ + QStringLiteral(".corrupt");
        QFile::remove(aside);
        QFile::copy(file_, aside);
        break;
    }
    default:
        break;
    }
    for (auto it = changed_.cbegin(); it != changed_.cend(); ++it) {
        SetProgress& merged = onDisk[it.key()];
        for (auto task = it->solved.cbegin(); task != it->solved.cend(); ++task)
            if (task.value())
                merged.solved.insert(task.key());
            else
                merged.solved.remove(task.key());
        if (it->current)
            merged.current = sets_.value(it.key()).current;
    }
    if (!write(onDisk))
        return false;
    // What the others wrote is now ours too, so later answers build on it.
    sets_ = onDisk;
    changed_.clear();
    error_.clear();
    return true;
}

bool Progress::write(const Sets& sets)
{
    QJsonObject all;
    for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
        QStringList solved(it->solved.cbegin(), it->solved.cend());
        solved.sort();
        QJsonObject entry;
        entry.insert(QLatin1String("solved"), QJsonArray::fromStringList(solved));
        if (!it->current.isEmpty())
            entry.insert(QLatin1String("current"), it->current);
        all.insert(it.key(), entry);
    }
    QJsonObject root;
    root.insert(QLatin1String("version"), 1);
    root.insert(QLatin1String("sets"), all);

    // The new text goes to a file of its own and replaces the old one only once all of it is
    // written: a full disk leaves the old file whole. Unbuffered, so that a write the disk cut
    // short is seen here: a buffered one reports it nowhere, and the cut file would replace the
    // old one.
    const QByteArray bytes = QJsonDocument(root).toJson();
    QSaveFile file(file_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        error_ = unwritable(file_);
        return false;
    }
    return true;
}
