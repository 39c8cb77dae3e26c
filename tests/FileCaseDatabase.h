#pragma once
// The shared cases' database on a file: a fresh test folder of its own for each case.
#include "QueryCases.h"
#include "TestFolder.h"
#include <memory>

class FileCaseDatabase : public QueryCaseDatabase {
public:
    void Fresh(const QString& setup) override
    {
        folder_.reset();
        folder_ = std::make_unique<TestFolder>();
        if (!setup.isEmpty())
            folder_->Exec(setup);
    }
    void LoadSample() override { folder_->LoadSample(); }
    QStringList Column(const QString& sql) override { return folder_->Column(sql); }
    void Run(const QString& sql) override { folder_->Exec(sql); }
    // The folder let go of, as after the case.
    void End() { folder_.reset(); }

private:
    std::unique_ptr<TestFolder> folder_;
};
