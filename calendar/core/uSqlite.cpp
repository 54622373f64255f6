/*
 * Wraps an SQLite connection, its prepared statements and a scoped transaction. A statement is
 * prepared, bound, stepped and read, and Stepped_ and Done_ record how far its run has come, so
 * that binding can reset it and stepping past the end does nothing. Statements and transactions
 * keep a reference to their connection, which must therefore outlive them. Failed opens, prepares,
 * binds and steps become ESqlError, while destructors ignore errors.
 */
#include "uSqlite.h"

#include <sqlite3.h>

#include <climits>

namespace {

bool OnlyBlanks(const char* Text)
{
    for (; Text && *Text; ++Text) {
        // Semicolons count as blanks, so "COMMIT;" is still one statement; an SQL comment after it
        // is refused.
        if (*Text != ' ' && *Text != '\t' && *Text != '\r' && *Text != '\n' && *Text != ';')
            return false;
    }
    return true;
}

} // namespace

TSqlConnection::TSqlConnection(const std::string& FileName)
{
    const int Rc = sqlite3_open_v2(FileName.c_str(), &Db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (Rc != SQLITE_OK) {
        // SQLite hands back a handle even when opening fails; it carries the message.
        const std::string Message = Db_ ? sqlite3_errmsg(Db_) : sqlite3_errstr(Rc);
        const int Code = Db_ ? sqlite3_extended_errcode(Db_) : Rc;
        // The message and code are copied before this because they belong to the handle. The
        // destructor does not run when a constructor throws, so the handle must be closed here.
        sqlite3_close_v2(Db_);
        Db_ = nullptr;
        throw ESqlError(Message, Code);
    }
    // From here on the result codes handed to Raise are extended ones.
    sqlite3_extended_result_codes(Db_, 1);
}

TSqlConnection::~TSqlConnection()
{
    if (InTransaction())
        sqlite3_exec(Db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(Db_);
}

void TSqlConnection::Raise(int Code) const
{
    throw ESqlError(sqlite3_errmsg(Db_), Code);
}

void TSqlConnection::Execute(std::string_view Sql)
{
    TSqlStatement Statement(*this, Sql);
    Statement.Execute();
}

int64_t TSqlConnection::Changes() const
{
    return sqlite3_changes64(Db_);
}

bool TSqlConnection::InTransaction() const
{
    // SQLite turns autocommit off at BEGIN and on again at COMMIT or ROLLBACK.
    return Db_ && sqlite3_get_autocommit(Db_) == 0;
}

TSqlStatement::TSqlStatement(TSqlConnection& Connection, std::string_view Sql) : Connection_(Connection)
{
    // The prepare call takes the length as an int, so a longer text would be narrowed.
    if (Sql.size() > static_cast<size_t>(INT_MAX))
        throw ESqlError("The SQL text is too long.", SQLITE_TOOBIG);
    const char* Tail = nullptr;
    const int Rc = sqlite3_prepare_v2(Connection_.Handle(), Sql.data(), static_cast<int>(Sql.size()), &Stmt_, &Tail);
    if (Rc != SQLITE_OK)
        Connection_.Raise(Rc);
    // Text holding only blanks or comments prepares without error but yields no statement.
    if (!Stmt_)
        throw ESqlError("The SQL text holds no statement.", SQLITE_MISUSE);
    // Tail points into Sql, which need not end in a zero byte; the copy supplies the terminator
    // OnlyBlanks looks for.
    const std::string Rest(Tail, Sql.data() + Sql.size());
    if (!OnlyBlanks(Rest.c_str())) {
        sqlite3_finalize(Stmt_);
        Stmt_ = nullptr;
        throw ESqlError("The SQL text holds more than one statement.", SQLITE_MISUSE);
    }
}

TSqlStatement::~TSqlStatement()
{
    sqlite3_finalize(Stmt_);
}

int TSqlStatement::ParameterIndex(std::string_view Name)
{
    // SQLite refuses to bind a statement that has been stepped and not reset.
    if (Stepped_)
        Reset();
    const int Index = sqlite3_bind_parameter_index(Stmt_, std::string(Name).c_str());
    if (Index == 0)
        throw ESqlError("The SQL statement has no parameter " + std::string(Name) + ".", SQLITE_RANGE);
    return Index;
}

void TSqlStatement::Bind(std::string_view Name, int64_t Value)
{
    const int Rc = sqlite3_bind_int64(Stmt_, ParameterIndex(Name), Value);
    if (Rc != SQLITE_OK)
        Connection_.Raise(Rc);
}

void TSqlStatement::Bind(std::string_view Name, std::string_view Value)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, so Value may go away after the call.
    const int Rc = sqlite3_bind_text64(Stmt_, ParameterIndex(Name), Value.data(), Value.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
    if (Rc != SQLITE_OK)
        Connection_.Raise(Rc);
}

void TSqlStatement::BindUncopied(std::string_view Name, std::string_view Value)
{
    const int Rc =
        sqlite3_bind_text64(Stmt_, ParameterIndex(Name), Value.data(), Value.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (Rc != SQLITE_OK)
        Connection_.Raise(Rc);
}

bool TSqlStatement::Step()
{
    // Stepping SQLite again after the end would start the statement afresh, so an INSERT could run
    // twice.
    if (Done_)
        return false;
    Stepped_ = true;
    const int Rc = sqlite3_step(Stmt_);
    if (Rc == SQLITE_ROW)
        return true;
    if (Rc == SQLITE_DONE) {
        Done_ = true;
        return false;
    }
    // The message belongs to the connection; read it before the reset can change it.
    ESqlError Error(sqlite3_errmsg(Connection_.Handle()), sqlite3_extended_errcode(Connection_.Handle()));
    sqlite3_reset(Stmt_);
    throw Error;
}

int64_t TSqlStatement::Execute()
{
    // After a completed run, another Execute does nothing until Reset or a Bind clears Done_.
    while (Step()) {
    }
    return Connection_.Changes();
}

void TSqlStatement::Reset()
{
    // The return value only repeats the error of the last step, which Step has already raised.
    sqlite3_reset(Stmt_);
    Stepped_ = false;
    Done_ = false;
}

int TSqlStatement::ColumnCount() const
{
    return sqlite3_column_count(Stmt_);
}

bool TSqlStatement::ColumnIsNull(int Index) const
{
    return sqlite3_column_type(Stmt_, Index) == SQLITE_NULL;
}

int64_t TSqlStatement::ColumnInt(int Index) const
{
    return sqlite3_column_int64(Stmt_, Index);
}

std::string TSqlStatement::ColumnText(int Index) const
{
    const unsigned char* Text = sqlite3_column_text(Stmt_, Index);
    if (!Text)
        return std::string();
    // The length is asked for after the text, since fetching the text may convert the value and
    // change its size. Passing it keeps embedded zero bytes.
    return std::string(reinterpret_cast<const char*>(Text), static_cast<size_t>(sqlite3_column_bytes(Stmt_, Index)));
}

std::string TSqlStatement::ColumnName(int Index) const
{
    const char* Name = sqlite3_column_name(Stmt_, Index);
    return Name ? std::string(Name) : std::string();
}

TSqlTransaction::TSqlTransaction(TSqlConnection& Connection) : Connection_(Connection)
{
    // If BEGIN fails, as it does inside an open transaction, the constructor throws and no
    // destructor runs, so the outer transaction is not rolled back here.
    Connection_.Execute("BEGIN");
}

TSqlTransaction::~TSqlTransaction()
{
    // SQLite may already have rolled back by itself after some errors (disk full, I/O).
    if (Open_ && Connection_.InTransaction())
        sqlite3_exec(Connection_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TSqlTransaction::Commit()
{
    Connection_.Execute("COMMIT");
    // Reached only when COMMIT succeeded; after a failed one Open_ stays true and the destructor
    // rolls back whatever is still open.
    Open_ = false;
}
