// Creates a database file from an SQL script, unless the file already exists.
#include <sqlite3.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCRIPT DATABASE\n", argv[0]);
        return 2;
    }
    const std::filesystem::path script = argv[1], database = argv[2];
    if (std::filesystem::exists(database))
        return 0;
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Built under a temporary name and renamed, so a failed run leaves no half-made database.
    const std::filesystem::path partial = database.string() + ".partial";
    std::filesystem::remove(partial);
    sqlite3* db = nullptr;
    char* err = nullptr;
    int rc = sqlite3_open(partial.c_str(), &db);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, text.str().c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK)
        std::fprintf(stderr, "%s\n", err ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        std::filesystem::remove(partial);
        return 1;
    }
    std::filesystem::rename(partial, database);
    return 0;
}
