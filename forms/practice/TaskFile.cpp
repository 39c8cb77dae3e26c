// Teachers' task files: plain UTF-8 text, one task after another.
//
//   # a comment line
//   Sada: the set's name                  (optional, before the first task)
//   Úloha: the task's title               (begins a task; "Úloha 3:" too)
//   the task's text, as many lines as needed, blank lines included
//   Řešení: the expected statement        (it may go on over the following lines)
//   a blank line, the next "Úloha:" or the end of the file ends the task
//
// Keywords are read whatever their case and with or without the accents, so that a keyboard
// without Czech letters can write them too. A task with a fault is left out and named in a
// message; the tasks around it still load.
#include "practice/TaskSet.h"
#include "sql/SqlTokens.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace {

constexpr qint64 MaxFileBytes = 1 << 20;
// What one task may hold: a title fits a line of the list, and a text fits the window's box
// many times over and still lays out at once when the task is chosen.
constexpr qsizetype MaxTitleChars = 200;
constexpr qsizetype MaxTextChars = 20000;

enum class Keyword { None, Set, Task, Solution };

QString withoutAccents(const QString& word)
{
    QString plain;
    for (const QChar c : word.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            plain += c;
    return plain.toLower();
}

// The keyword a line starts with, and in *rest what follows its colon.
Keyword keywordOf(const QString& line, QString* rest)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return Keyword::None;
    const QString word = withoutAccents(line.left(colon).trimmed());
    Keyword keyword = Keyword::None;
    // Teachers number their tasks: "Úloha 3:" and "Úloha 3.:" begin a task too.
    static const QRegularExpression numberedTask(QStringLiteral("^uloha(\\s+\\d+\\.?)?$"));
    if (numberedTask.match(word).hasMatch())
        keyword = Keyword::Task;
    else if (word == u"reseni")
        keyword = Keyword::Solution;
    else if (word == u"sada")
        keyword = Keyword::Set;
    if (keyword != Keyword::None)
        *rest = line.mid(colon + 1).trimmed();
    return keyword;
}

QString quoted(const QString& s)
{
    return QStringLiteral("„%1“").arg(s);
}

// A title in a message; one too long to show is named by its beginning.
QString taskName(const QString& title)
{
    return quoted(title.size() <= MaxTitleChars ? title : title.left(40) + u'…');
}

QString atLine(int line, const QString& message)
{
    return QStringLiteral("Řádek %1: %2").arg(line).arg(message);
}

// The file's lines as text, or a message saying why it cannot be read as UTF-8.
struct Decoded {
    QStringList lines;
    QString fault;
};

Decoded decode(const QByteArray& bytes, const QString& shownName)
{
    Decoded d;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        d.fault = QStringLiteral("Soubor %1 je v kódování UTF-16; uložte ho v editoru jako UTF-8.").arg(shownName);
        return d;
    }
    const QList<QByteArray> raw = bytes.split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // The decoder drops a byte order mark that begins what it decodes: the first line's.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(line);
        if (utf8.hasError() || text.contains(QChar(u'\0'))) {
            d.fault = QStringLiteral("Soubor %1 není text v kódování UTF-8 (první chyba na řádku %2); "
                                     "uložte ho v editoru jako UTF-8.")
                          .arg(shownName)
                          .arg(i + 1);
            d.lines.clear();
            return d;
        }
        d.lines.append(text);
    }
    return d;
}

// Reads the lines one by one, gathering tasks and faults.
class Reader {
public:
    explicit Reader(TaskSet& set) : set_(set) {}

    void Read(const QStringList& lines)
    {
        for (qsizetype i = 0; i < lines.size(); ++i)
            line(int(i + 1), lines[i]);
        finishTask();
    }
    bool SawTask() const { return sawTask_; }
    QString Name() const { return name_; }

private:
    enum class State { Outside, Stray, Text, Solution };

    void line(int number, const QString& text)
    {
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith(u'#'))
            return;
        QString rest;
        switch (keywordOf(text, &rest)) {
        case Keyword::Task:
            finishTask();
            beginTask(number, rest);
            return;
        case Keyword::Solution:
            solutionLine(number, rest);
            return;
        case Keyword::Set:
            if (sawTask_ || sawSet_)
                fault(atLine(number, QStringLiteral("řádek „Sada:“ patří jen jednou na začátek souboru, "
                                                    "před první úlohu; tento se nepoužije.")));
            else
                name_ = rest;
            sawSet_ = true;
            return;
        case Keyword::None:
            break;
        }
        if (trimmed.isEmpty()) {
            if (state_ == State::Solution)
                finishTask();
            else if (state_ == State::Text)
                task_.text.append(QString());
            else
                state_ = State::Outside;
            return;
        }
        switch (state_) {
        case State::Text:
            task_.text.append(trimmedRight(text));
            task_.textChars += task_.text.last().size() + 1;
            if (task_.textChars > MaxTextChars && task_.overLine == 0)
                task_.overLine = number;
            break;
        case State::Solution:
            task_.solution.append(trimmedRight(text));
            break;
        case State::Outside:
            fault(atLine(number, QStringLiteral("text %1 nepatří k žádné úloze (řešení končí prázdným "
                                                "řádkem, úloha začíná řádkem „Úloha: název“).")
                                     .arg(quoted(trimmed))));
            state_ = State::Stray;
            break;
        case State::Stray:
            break;  // the rest of a stray paragraph: one message is enough
        }
    }

    void beginTask(int number, const QString& title)
    {
        sawTask_ = true;
        task_ = Pending{};
        task_.line = number;
        task_.title = title;
        state_ = State::Text;
    }

    void solutionLine(int number, const QString& rest)
    {
        if (state_ == State::Text) {
            task_.solutionLine = number;
            if (!rest.isEmpty())
                task_.solution.append(rest);
            state_ = State::Solution;
        } else if (state_ == State::Solution) {
            fault(atLine(number, QStringLiteral("úloha %1 už jedno řešení má (z řádku %2); úloha se nenačte.")
                                     .arg(taskName(task_.title))
                                     .arg(task_.solutionLine)));
            task_.faulty = true;
        } else {
            fault(atLine(number, QStringLiteral("řešení nepatří k žádné úloze (před ním chybí řádek "
                                                "„Úloha: název“).")));
            state_ = State::Stray;
        }
    }

    void finishTask()
    {
        if (state_ != State::Text && state_ != State::Solution)
            return;
        const State was = state_;
        state_ = State::Outside;
        if (task_.faulty)
            return;
        const QString name = task_.title.isEmpty() ? QStringLiteral("bez názvu") : taskName(task_.title);
        const QString text = task_.text.join(u'\n').trimmed();
        const QString solution = task_.solution.join(u'\n').trimmed();
        bool ok = true;
        if (task_.title.isEmpty()) {
            fault(atLine(task_.line, QStringLiteral("úloha nemá název (za „Úloha:“ napište krátký název).")));
            ok = false;
        }
        if (task_.title.size() > MaxTitleChars) {
            fault(atLine(task_.line, QStringLiteral("název úlohy %1 má %2 znaků; smí mít nejvýše %3.")
                                         .arg(name)
                                         .arg(task_.title.size())
                                         .arg(MaxTitleChars)));
            ok = false;
        }
        if (task_.overLine > 0) {
            fault(atLine(task_.overLine, QStringLiteral("zadání úlohy %1 je tu delší než %2 znaků, víc se do "
                                                        "zadání nevejde; úloha se nenačte.")
                                             .arg(name)
                                             .arg(MaxTextChars)));
            ok = false;
        } else if (text.isEmpty()) {
            fault(atLine(task_.line, QStringLiteral("úloha %1 nemá zadání (mezi řádky „Úloha:“ a „Řešení:“ "
                                                    "chybí text).")
                                         .arg(name)));
            ok = false;
        }
        if (was == State::Text) {
            fault(atLine(task_.line, QStringLiteral("úloha %1 nemá řešení (chybí řádek „Řešení:“).").arg(name)));
            ok = false;
        } else if (SqlText::Tokenize(solution).empty()) {
            fault(atLine(task_.solutionLine, QStringLiteral("řešení úlohy %1 je prázdné (za „Řešení:“ "
                                                            "napište očekávaný příkaz SQL).")
                                                 .arg(name)));
            ok = false;
        }
        if (ok)
            set_.Tasks.append({task_.title, text, solution, task_.line});
    }

    static QString trimmedRight(const QString& s)
    {
        qsizetype end = s.size();
        while (end > 0 && s[end - 1].isSpace())
            --end;
        return s.left(end);
    }

    void fault(const QString& message) { set_.Faults.append(message); }

    struct Pending {
        int line = 0;
        int solutionLine = 0;
        QString title;
        QStringList text;
        QStringList solution;
        qsizetype textChars = 0;  // the text's lines so far, with their line breaks
        int overLine = 0;         // where the text grew past MaxTextChars
        bool faulty = false;
    };

    TaskSet& set_;
    State state_ = State::Outside;
    Pending task_;
    bool sawTask_ = false;
    bool sawSet_ = false;
    QString name_;
};

}  // namespace

TaskSet ReadTaskFile(const QString& path)
{
    TaskSet set;
    const QFileInfo info(path);
    set.Id = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    set.Name = info.completeBaseName();
    const QString shown = quoted(info.fileName().isEmpty() ? path : info.fileName());

    if (!info.exists()) {
        set.Faults.append(QStringLiteral("Soubor %1 neexistuje.").arg(shown));
        return set;
    }
    if (info.isDir()) {
        set.Faults.append(QStringLiteral("%1 je složka, ne soubor s úlohami.").arg(shown));
        return set;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        set.Faults.append(QStringLiteral("Soubor %1 nelze otevřít pro čtení (nemáte k němu přístup?).").arg(shown));
        return set;
    }
    // Read one byte past the limit: a device or a growing file may say nothing true of its size.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (bytes.size() > MaxFileBytes) {
        set.Faults.append(QStringLiteral("Soubor %1 je příliš velký; soubor s úlohami smí mít nejvýše 1 MB.").arg(shown));
        return set;
    }
    if (file.error() != QFileDevice::NoError) {
        set.Faults.append(QStringLiteral("Soubor %1 nelze přečíst.").arg(shown));
        return set;
    }
    const Decoded decoded = decode(bytes, shown);
    if (!decoded.fault.isEmpty()) {
        set.Faults.append(decoded.fault);
        return set;
    }
    if (std::all_of(decoded.lines.cbegin(), decoded.lines.cend(), [](const QString& l) { return l.trimmed().isEmpty(); })) {
        set.Faults.append(QStringLiteral("Soubor %1 je prázdný.").arg(shown));
        return set;
    }

    Reader reader(set);
    reader.Read(decoded.lines);
    if (!reader.Name().isEmpty())
        set.Name = reader.Name();
    if (!reader.SawTask())
        set.Faults.append(QStringLiteral("Soubor %1 neobsahuje žádnou úlohu (úloha začíná řádkem „Úloha: název“).")
                              .arg(shown));
    return set;
}
