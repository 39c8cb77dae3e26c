#pragma once
// Common data-access types: the error, field descriptions and dataset states.
#include "toolkit/SysUtils.h"
#include <QString>

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

enum class TFieldType { ftInteger, ftFloat, ftString, ftUnknown };

struct TField {
    QString FieldName;
    QString DeclaredType;  // as the table declares it; empty for an expression
    TFieldType DataType = TFieldType::ftUnknown;
    bool Visible = true;   // false for the hidden row identity of a live result
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// The field type a declared column type stands for, by SQLite's affinity rules.
TFieldType FieldTypeFromDeclared(const QString& declared);
