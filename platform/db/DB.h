#pragma once
// Common data-access types: the error, field descriptions and dataset states.
#include "sql/ReadOnlyReason.h"
#include "rtl/SysUtils.h"
#include <QList>
#include <QString>
#include <QVariant>
#include <string_view>

// What went wrong, whichever engine met it: the program tells a failure by its kind, never by
// an engine's wording. Each engine maps its own codes to these in one place.
enum class TErrorKind {
    Other,
    Syntax,              // a fault in the writing, near a token
    Incomplete,          // the statement ends before it is complete
    UnclosedQuote,       // a text constant or quoted name that is never closed
    UnknownCharacter,    // a character no token of SQL starts with
    NoSuchTable,
    NoSuchColumn,
    Parameter,           // a parameter no value is given for
    NoStatement,         // nothing but spaces and comments
    MultipleStatements,  // more than one statement where one runs
    NotAQuery,           // opened as a query, it ran and yields no rows
    NotRunAgain,         // not a query, so not run again for the grid
    NulCharacter,
    Constraint,          // a constraint refused the change
    Busy,                // another connection holds the database locked
    ReadOnly,
    DiskFull,
    PermissionDenied,
    CannotOpen,          // the database file or server cannot be opened or reached
    ConnectionLost,      // the connection broke: the next command connects again
    ServerRestarted,     // the server is restarting, or restarted after a crash
    StoppedByUser,
    StoppedByTimeLimit,
    LockWait,            // waiting for a lock another session holds ran out
};

// Offset: where in the statement's text the fault lies (a character position), or -1 where no
// place is known. The engine's session gives it in the text it prepared; the query component
// turns it into a place in its own lines, joined with CR LF.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    EDatabaseError(QString message, qsizetype offset) : Exception(std::move(message)), Offset(offset) {}
    EDatabaseError(TErrorKind kind, QString message, qsizetype offset = -1)
        : Exception(std::move(message)), Kind(kind), Offset(offset)
    {
    }
    // The same failure told in other words.
    EDatabaseError Retold(QString message) const
    {
        EDatabaseError told(Kind, std::move(message), Offset);
        told.Code = Code;
        told.Name = Name;
        told.TransactionLost = TransactionLost;
        return told;
    }

    TErrorKind Kind = TErrorKind::Other;
    // The engine's own code, as the engine writes it: SQLite's extended result code as a number
    // ("2067"), PostgreSQL's SQLSTATE ("42P01"); empty for a failure of the program's own.
    QString Code;
    // What the failure names, as the statement writes it: the table or column not found, the
    // token a fault is near, the parameter without a value; empty where none is known.
    QString Name;
    qsizetype Offset = -1;
    // The failure took the user's open transaction with it: its changes are gone.
    bool TransactionLost = false;
};

// Going on through a result found that running its statement again no longer yields the rows
// already shown: the result starts over as a new run, from its first row.
class EResultChanged : public EDatabaseError {
public:
    EResultChanged()
        : EDatabaseError(QStringLiteral("Výsledek se od přečtení změnil, a proto se ukazuje znovu od prvního řádku"))
    {
    }
};

// ftNumeric: a column of NUMERIC affinity (NUMERIC, DECIMAL, BOOLEAN …) takes the characters of
// a number, and the engine's affinity decides how the typed text is stored. ftUnknown: no type
// at all (typeless, BLOB or STRICT's ANY), so any text goes in as it is.
enum class TFieldType { ftInteger, ftFloat, ftNumeric, ftString, ftUnknown };

struct TField {
    QString FieldName;
    QString DeclaredType;  // as the table declares it; empty for an expression
    TFieldType DataType = TFieldType::ftUnknown;
    bool Visible = true;   // false for the hidden row identity of a live result
    QString Origin;        // the table column a live result writes this field to
    TReadOnlyReason ReadOnlyReason = TReadOnlyReason::None;
    bool CanModify() const { return ReadOnlyReason == TReadOnlyReason::None; }
};

// A row's values; an invalid QVariant is NULL. Copies share the values until one is changed,
// so that a grid's window and the rows kept behind it hold each row once.
using TRow = QList<QVariant>;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// The field type a declared column type stands for, by SQLite's affinity rules.
TFieldType FieldTypeFromDeclared(const QString& declared);

// A long text or binary value as a result keeps it for showing: its first characters only, so
// that a screen of big cells costs what a screen shows. The whole value is read again where it
// counts: opening the cell editor, editing, writing and deleting the row.
struct TCellPreview {
    QString Head;       // the first PreviewChars characters of a text; empty for binary data
    bool Blob = false;
};
// Values longer than this many UTF-8 bytes are kept as previews; they always have more than
// PreviewChars characters, so a preview never shows less than the cell would.
constexpr int PreviewBytes = 1600;
constexpr int PreviewChars = 400;
bool IsPreview(const QVariant& value);
// A text or binary value of bytes bytes, as an engine gives it: whole, or as a preview when
// asked for and long.
QVariant TextValue(const char* utf8, qsizetype bytes, bool preview);
QVariant BlobValue(const char* data, qsizetype bytes, bool preview);

// The text of a value: reals with up to 15 significant digits, binary data as "(BLOB)", a
// preview as its first characters, a NULL as no text (the grid shows it apart).
QString FieldDisplayText(const QVariant& value);
// The text a number value shows, written out without making a string, for measuring it; false
// for a value that is not a number.
struct TNumberText {
    static constexpr int Room = 32;  // more than the longest number written out
    char Text[Room];
    int Size = 0;
    std::string_view View() const { return {Text, size_t(Size)}; }
};
bool FieldNumberText(const QVariant& value, TNumberText& number);

// Whether a character typed into a field of this type can be part of its value.
bool FieldAcceptsChar(TFieldType type, QChar c);
// Whether every character of a text (pasted, say) could have been typed into such a field.
bool FieldAcceptsText(TFieldType type, const QString& text);

// The value a text typed into a field stands for: NULL for an empty text, a number for the
// integer and real types. A field of no type keeps a number a number: where it held one
// (previous), a typed number goes in as a number, anything else as text. Throws EDatabaseError
// if the text is not a value of the field's type.
QVariant FieldValueFromText(const TField& field, const QString& text, const QVariant& previous = {});

Q_DECLARE_METATYPE(TCellPreview)
