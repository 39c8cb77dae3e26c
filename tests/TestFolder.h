#pragma once
// A fresh folder with its own quervo.db for each test, and a second connection to check what
// the file holds. Needs nothing of the windows.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary working directory holding quervo.db; the engine's connection starts afresh.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    QString Path() const { return dir_.path(); }
    QString DatabasePath() const;
    // Runs SQL on the database file through a connection of its own (creating the file).
    void Exec(const QString& sql) const;
    // The first column of every row of a query, as text ("NULL" for NULL).
    QStringList Column(const QString& sql) const;
    qint64 Count(const QString& table = QStringLiteral("tib")) const;
    // The sample table of sample/tib.sql.
    void LoadSample() const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Lets the program get back to waiting for the user, as between two of the user's actions:
// what it leaves until then (results letting go of the file, or first reading on within the read
// they have) runs now.
void BackToIdle();

// A minimal table tib with the sample's columns and a few rows.
void MakeSmallTib(const TestFolder& folder);
