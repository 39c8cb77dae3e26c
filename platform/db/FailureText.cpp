/*
 * Turns a caught exception into Czech text in two layers: one function maps the failure's kind to
 * a fixed sentence, the other decides whether that sentence, the exception's own message or both
 * are shown. A failure that is no EDatabaseError has no kind, and each function has its own
 * fallback for it.
 */
#include "db/FailureText.h"
#include "db/DB.h"

namespace {

// Keeps a name to 30 characters inside the quotes: one of 31 becomes its first 29 and an ellipsis,
// one of exactly 30 stays whole.
QString quoted(const QString& text)
{
    constexpr int Most = 30;
    return QStringLiteral("„%1“").arg(text.size() <= Most ? text : text.left(Most - 1) + u'…');
}

}  // namespace

QString FailureSentence(const Exception& failure)
{
    const auto* error = dynamic_cast<const EDatabaseError*>(&failure);
    if (!error)
        return QStringLiteral("Nastala neočekávaná chyba.");
    switch (error->Kind) {
    case TErrorKind::StoppedByTimeLimit:
        return QStringLiteral("Trvalo to déle, než dovoluje časový limit, a proto se to zastavilo.");
    case TErrorKind::StoppedByUser:
        return QStringLiteral("Zastavili jste to dřív, než to doběhlo.");
    case TErrorKind::PermissionDenied:
        return QStringLiteral("Databáze to nedovolila.");
    case TErrorKind::NoSuchTable:
        // Only the part after the last dot is named: main.orders gives orders, and a name without
        // a dot stays whole.
        return QStringLiteral("Tabulka %1 v databázi není.").arg(quoted(error->Name.section(u'.', -1)));
    case TErrorKind::NoSuchColumn:
        return QStringLiteral("V tabulce není sloupec %1.").arg(quoted(error->Name));
    case TErrorKind::Syntax:
    case TErrorKind::Incomplete:
    case TErrorKind::UnclosedQuote:
    case TErrorKind::UnknownCharacter:
        return QStringLiteral("Příkaz má chybu v zápisu.");
    case TErrorKind::Parameter:
        return QStringLiteral("Příkaz obsahuje parametr, a ten nedostane hodnotu.");
    case TErrorKind::NulCharacter:
        return QStringLiteral("Text obsahuje znak NUL (nulový bajt), který databáze neuloží.");
    case TErrorKind::Constraint:
        return QStringLiteral("Změnu odmítlo omezení tabulky.");
    case TErrorKind::Busy:
    case TErrorKind::LockWait:
        return QStringLiteral("S databází právě pracuje jiný program nebo uživatel.");
    case TErrorKind::ReadOnly:
        return QStringLiteral("Do databáze nelze zapisovat.");
    case TErrorKind::DiskFull:
        return QStringLiteral("Na disku už není místo.");
    case TErrorKind::CannotOpen:
        return QStringLiteral("Databázi nelze otevřít.");
    case TErrorKind::ConnectionLost:
    case TErrorKind::ServerRestarted:
        return QStringLiteral("Spojení s databázovým serverem se přerušilo.");
    default:
        return QStringLiteral("Databáze ohlásila chybu.");
    }
}

QString FailureMessage(const Exception& failure)
{
    const auto* error = dynamic_cast<const EDatabaseError*>(&failure);
    if (!error)
        return failure.Message;
    // Tested before Code, so that a stop never shows the engine's words even when it carries a
    // code.
    if (error->Kind == TErrorKind::StoppedByUser || error->Kind == TErrorKind::StoppedByTimeLimit) {
        QString told = FailureSentence(failure);
        if (error->TransactionLost)
            told += QStringLiteral(" Otevřená transakce se tím vrátila zpět a její změny jsou ztraceny.");
        return told;
    }
    // An empty Code is what tells the program's own message from an engine's.
    if (error->Code.isEmpty())
        return error->Message;
    // Both places are filled in one call; chained calls would also replace a %2 that came in with
    // a quoted name.
    return QStringLiteral("%1\nHlášení databáze: %2").arg(FailureSentence(failure), error->Message);
}
