// The RAII SQLite layer on real database files.
#include "TestSupport.h"
#include "uCalendarIdentifiers.h"
#include "uSqlite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using testsupport::TempDir;

namespace {

int64_t CountRows(TSqlConnection& Db, const std::string& Table)
{
    // A table name can't be a bound parameter, so it is joined into the SQL. COUNT(*) gives one
    // row even for an empty table, so the first Step must succeed.
    TSqlStatement S(Db, "SELECT COUNT(*) FROM " + Table);
    EXPECT_TRUE(S.Step());
    return S.ColumnInt(0);
}

} // namespace

TEST(SqliteLayer, NamedParametersBindEveryUseOfTheName)
{
    TempDir Dir;
    TSqlConnection Db(Dir.file("a.sqlite3"));
    Db.Execute("CREATE TABLE t (a INTEGER, b TEXT, c INTEGER)");
    TSqlStatement Insert(Db, "INSERT INTO t(a,b,c) VALUES(:n,:text,:n)");
    Insert.Bind(":n", 7);
    // Text with quotes and an embedded NUL goes in as a value, never as SQL.
    Insert.Bind(":text", std::string("it's'); DROP TABLE t; --\0x", 27));
    EXPECT_EQ(Insert.Execute(), 1);

    TSqlStatement Read(Db, "SELECT a, b, c, NULL FROM t");
    ASSERT_TRUE(Read.Step());
    EXPECT_EQ(Read.ColumnInt(0), 7);
    // The explicit length is needed because a std::string built from the bare literal would stop
    // at the embedded NUL, after 24 characters. 27 takes in the 26 written characters and the
    // literal's closing NUL, and all of them must come back.
    EXPECT_EQ(Read.ColumnText(1), std::string("it's'); DROP TABLE t; --\0x", 27));
    EXPECT_EQ(Read.ColumnInt(2), 7);
    // ColumnText gives an empty string for NULL, so ColumnIsNull is what tells NULL from empty
    // text.
    EXPECT_TRUE(Read.ColumnIsNull(3));
    EXPECT_EQ(Read.ColumnText(3), "");
    EXPECT_FALSE(Read.Step());
    // SQLite by itself may start a finished query again on the next step; here the end of the rows
    // has to stay the end.
    EXPECT_FALSE(Read.Step());
}

TEST(SqliteLayer, StatementsReuseAfterReset)
{
    TempDir Dir;
    TSqlConnection Db(Dir.file("a.sqlite3"));
    Db.Execute("CREATE TABLE t (a INTEGER PRIMARY KEY)");
    TSqlStatement Insert(Db, "INSERT INTO t(a) VALUES(:a)");
    for (int I = 1; I <= 3; ++I) {
        Insert.Bind(":a", I);
        Insert.Execute();
        Insert.Reset();
    }
    EXPECT_EQ(CountRows(Db, "t"), 3);
    // A failing step raises with SQLite's message and leaves the statement usable.
    Insert.Bind(":a", 2);
    try {
        Insert.Execute();
        FAIL() << "duplicate key accepted";
    } catch (const ESqlError& E) {
        // The low byte of an extended SQLite code is its primary code: 1555, a primary key
        // violation, gives 1555 - 6 x 256 = 19. The mask makes the check hold with or without
        // extended codes.
        EXPECT_EQ(E.Code() & 0xFF, 19); // SQLITE_CONSTRAINT
        EXPECT_NE(std::string(E.what()).find("UNIQUE"), std::string::npos) << E.what();
    }
    Insert.Reset();
    Insert.Bind(":a", 4);
    Insert.Execute();
    // Binding a statement that has run readies it again by itself.
    Insert.Bind(":a", 5);
    Insert.Execute();
    // Rows 1 to 3 from the loop, then 4 and 5; the refused duplicate added none.
    EXPECT_EQ(CountRows(Db, "t"), 5);
}

TEST(SqliteLayer, RefusesMistakesInStatements)
{
    TempDir Dir;
    TSqlConnection Db(Dir.file("a.sqlite3"));
    Db.Execute("CREATE TABLE t (a INTEGER);");
    EXPECT_THROW(TSqlStatement(Db, "SELECT nothing FROM nowhere"), ESqlError);
    // SQLite compiles the first statement and hands back the rest of the text, so the layer must
    // look at that rest or the DELETE would be dropped silently.
    EXPECT_THROW(TSqlStatement(Db, "SELECT 1; DELETE FROM t"), ESqlError);
    // Blank text compiles to no statement at all without an SQLite error, so this needs a check of
    // its own.
    EXPECT_THROW(TSqlStatement(Db, "   "), ESqlError);
    TSqlStatement S(Db, "SELECT :a");
    EXPECT_THROW(S.Bind(":b", 1), ESqlError);
}

TEST(SqliteLayer, TransactionRollsBackUnlessCommitted)
{
    TempDir Dir;
    const std::string File = Dir.file("a.sqlite3");
    {
        TSqlConnection Db(File);
        Db.Execute("CREATE TABLE t (a INTEGER)");
        try {
            // Tx is destroyed while the exception unwinds, before the handler runs, so the
            // rollback is already done when InTransaction is checked below.
            TSqlTransaction Tx(Db);
            Db.Execute("INSERT INTO t VALUES(1)");
            EXPECT_TRUE(Db.InTransaction());
            throw std::runtime_error("midway");
        } catch (const std::runtime_error&) {
        }
        EXPECT_FALSE(Db.InTransaction());
        EXPECT_EQ(CountRows(Db, "t"), 0);
        {
            TSqlTransaction Tx(Db);
            Db.Execute("INSERT INTO t VALUES(2)");
            Tx.Commit();
        }
        EXPECT_EQ(CountRows(Db, "t"), 1);
        // A transaction still open when the connection closes is rolled back.
        Db.Execute("BEGIN");
        Db.Execute("INSERT INTO t VALUES(3)");
    }
    // The block above has closed the first connection, so this count comes from what reached the
    // file: row 2, without the uncommitted row 3.
    TSqlConnection Again(File);
    EXPECT_EQ(CountRows(Again, "t"), 1);
}

TEST(SqliteLayer, OpenFailuresRaise)
{
    TempDir Dir;
    // SQLite can create a missing database file but not the folder it belongs in.
    EXPECT_THROW(TSqlConnection(Dir.file("missing-folder/a.sqlite3")), ESqlError);
    // Opening is lazy: a file that is not a database fails at its first statement.
    const std::string Junk = Dir.file("junk.sqlite3");
    // The temporary stream closes at the end of this statement, so the junk is on disk before the
    // connection opens it.
    std::ofstream(Junk) << std::string(4096, 'x');
    TSqlConnection Db(Junk);
    EXPECT_THROW(Db.Execute("CREATE TABLE t (a)"), ESqlError);
}

TEST(CalendarIdentifiers, BracedUpperCaseVersion4Guids)
{
    std::set<std::string> Seen;
    for (int I = 0; I < 200; ++I) {
        std::string Guid;
        ASSERT_TRUE(TryNewBracedGuid(Guid));
        ASSERT_TRUE(IsBracedGuid(Guid)) << Guid;
        // With the brace at index 0 and hyphens at 9, 14 and 19, index 15 is the version digit and
        // 20 the variant digit, which is 8, 9, A or B.
        EXPECT_EQ(Guid[15], '4') << Guid;
        EXPECT_NE(std::string("89AB").find(Guid[20]), std::string::npos) << Guid;
        Seen.insert(Guid);
    }
    EXPECT_EQ(Seen.size(), 200u);
    // In turn: empty, lower case, no braces, one digit short, a plus sign for a hyphen, and a
    // letter that is not hexadecimal.
    for (const char* Bad : {"", "{3488d8aa-0000-4000-8000-000000000000}", "3488D8AA-0000-4000-8000-000000000000",
                            "{3488D8AA-0000-4000-8000-00000000000}", "{3488D8AA+0000-4000-8000-000000000000}",
                            "{3488D8AA-0000-4000-8000-00000000000G}"})
        EXPECT_FALSE(IsBracedGuid(Bad)) << Bad;
}
