#pragma once
// A thin RAII layer over the sqlite3 C API: one connection, prepared statements with named
// parameters, and scoped transactions that roll back unless committed. Every failure raises
// ESqlError with SQLite's own message.
#include "uLumivaneError.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class ESqlError : public ELumivaneError {
public:
    ESqlError(const std::string& Message, int Code) : ELumivaneError(Message), Code_(Code) {}
    // The SQLite result code (extended where SQLite gives one).
    int Code() const { return Code_; }

private:
    int Code_;
};

class TSqlConnection {
public:
    // Opens FileName for reading and writing, creating the file when it is missing.
    explicit TSqlConnection(const std::string& FileName);
    // Rolls back a transaction that is still open, then closes the connection.
    ~TSqlConnection();
    TSqlConnection(const TSqlConnection&) = delete;
    TSqlConnection& operator=(const TSqlConnection&) = delete;

    // Runs one statement without parameters and drops any rows it returns.
    void Execute(std::string_view Sql);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int64_t Changes() const;
    bool InTransaction() const;

    sqlite3* Handle() const { return Db_; }
    [[noreturn]] void Raise(int Code) const;

private:
    sqlite3* Db_ = nullptr;
};

class TSqlStatement {
public:
    // Prepares exactly one statement; text after it (other than blanks) is refused.
    TSqlStatement(TSqlConnection& Connection, std::string_view Sql);
    ~TSqlStatement();
    TSqlStatement(const TSqlStatement&) = delete;
    TSqlStatement& operator=(const TSqlStatement&) = delete;

    // Binds by name, the name with its leading ":" (":id"). A name used several times in the
    // text is bound once for all of them. An unknown name raises. Binding a statement that has
    // run resets it first; the other bindings stay.
    void Bind(std::string_view Name, int64_t Value);
    void Bind(std::string_view Name, int Value) { Bind(Name, static_cast<int64_t>(Value)); }
    void Bind(std::string_view Name, bool Value) { Bind(Name, static_cast<int64_t>(Value ? 1 : 0)); }
    void Bind(std::string_view Name, std::string_view Value);
    void Bind(std::string_view Name, const std::string& Value) { Bind(Name, std::string_view(Value)); }
    void Bind(std::string_view Name, const char* Value) { Bind(Name, std::string_view(Value)); }
    // Binds a text without copying it: Value must stay unchanged and alive until the statement
    // has run with it and is rebound, reset or destroyed.
    void BindUncopied(std::string_view Name, std::string_view Value);

    // Advances to the next row: true while there is one, false when the statement is done.
    bool Step();
    // Runs the statement to its end and returns the rows it changed.
    int64_t Execute();
    // Makes the statement ready to run again; the bindings stay.
    void Reset();

    int ColumnCount() const;
    bool ColumnIsNull(int Index) const;
    int64_t ColumnInt(int Index) const;
    // NULL reads as the empty text.
    std::string ColumnText(int Index) const;
    std::string ColumnName(int Index) const;

private:
    int ParameterIndex(std::string_view Name);
    TSqlConnection& Connection_;
    sqlite3_stmt* Stmt_ = nullptr;
    bool Stepped_ = false;
    bool Done_ = false;
};

// BEGIN on construction; ROLLBACK on destruction unless Commit was called, so an exception
// between the two leaves nothing of the unit written.
class TSqlTransaction {
public:
    explicit TSqlTransaction(TSqlConnection& Connection);
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(const TSqlTransaction&) = delete;

    void Commit();

private:
    TSqlConnection& Connection_;
    bool Open_ = true;
};
