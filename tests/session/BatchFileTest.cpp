// Batch files: the script's text and how sh reads it back (paths that try to run as shell),
// the file names that go with a session file, the dialog's validation, the hidden password,
// writing over an old script, folders that take no file, and the session manager's hand-over
// to the creator.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "db/MysqlDBLogonOption.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "session/BatchFile.h"
#include "session/SessionManager.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;

// Runs `command` through /bin/sh with an empty environment; returns the exit status.
int RunUnderEmptyEnvironment(const std::string& script) {
  // fork and then execve with an empty envp. The script gets no PATH or HOME, so it works only if
  // every path in it is absolute and quoted. A failed exec exits 127, which the callers reject.
  pid_t pid = fork();
  if (pid == 0) {
    const char* argv[] = {"/bin/sh", script.c_str(), nullptr};
    const char* envp[] = {nullptr};
    execve("/bin/sh", const_cast<char**>(argv), const_cast<char**>(envp));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which the callers' check for 0 also rejects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Splits the recorder's output at each NUL. Text after the last NUL is dropped, but the recorder
// ends every argument with one, so nothing is lost.
std::vector<std::string> SplitNul(const std::string& bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') {
      out.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Fills in only the three file names; the logon options are not set here.
TLogonBatchOptions Options(const std::string& session, const std::string& log, const std::string& batch) {
  TLogonBatchOptions o;
  o.SessionFile = session;
  o.LogFile = log;
  o.BatchFile = batch;
  return o;
}

// A program that records its arguments, NUL-separated, in `out`; and a marker file that any
// shell text smuggled through a path would create ("touch PWNED" and the like).
TEST(BatchFile, EveryCharacterOfAPathArrivesAsWrittenAndNoneRunsAsShell) {
  TempDir dir;
  const std::string out = dir.File("args");
  const std::string program = dir.File("recorder");
  // The recorder prints each argument followed by NUL into out, so arguments with blanks, newlines
  // or quotes come back exactly.
  WriteWholeFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >'" + out + "'\n");
  ::chmod(program.c_str(), 0700);
  const std::string pwned = dir.File("PWNED");

  // Each folder name carries one group of shell-active text: expansions, quotes, separators,
  // globs, escapes, control characters or non-ASCII bytes.
  const char* folders[] = {
      "plain",
      "with blanks  inside",
      "dollar $HOME and $(touch PWNED) and ${PATH}",
      "backquote `touch PWNED`",
      "single ' quote ';touch PWNED;'",
      "double \" quote \"; touch PWNED; \"",
      "line\nbreak\ntouch PWNED",
      "semicolon; touch PWNED & amp | pipe > gt < lt",
      "star * question ? [brackets] ~tilde #hash",
      "backslash \\ and \\' and percent % and !bang",
      "tab\tand\rreturn",
      "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 utf-8",
  };
  for (const char* f : folders) {
    SCOPED_TRACE(f);
    fs::remove(out);
    // The folder holds the session file, so the session, log and batch paths all carry its name.
    const fs::path folder = dir.Path() / f;
    fs::create_directories(folder);
    const std::string session = (folder / "orders.uld").string();
    WriteWholeFile(session, "[Load]\r\nConvertType=TableToTable\r\n");
    // The log and batch names come from the session name and sit beside it as orders.log and
    // orders.sh.
    TLogonBatchOptions o = Options(session, DefaultLogFileFor(session), DefaultBatchFileFor(session));
    ASSERT_TRUE(o.Validate());
    WriteBatchFile(o, program);

    const std::string batch = (folder / "orders.sh").string();
    struct stat st {};
    ASSERT_EQ(::stat(batch.c_str(), &st), 0);
    // The script is made executable and readable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string text = ReadWholeFile(batch);
    // The script is a shebang line and a single exec line, ending in a newline.
    EXPECT_EQ(text.rfind("#!/bin/sh\nexec ", 0), 0u);
    // A carriage return may appear only when the folder name itself holds one; the script adds
    // none of its own.
    if (std::string(f).find('\r') == std::string::npos) {
      EXPECT_EQ(text.find('\r'), std::string::npos);
    }
    EXPECT_EQ(text.back(), '\n');

    // exec replaces the shell, so the exit status 0 is the recorder's own.
    ASSERT_EQ(RunUnderEmptyEnvironment(batch), 0);
    // Exactly two arguments arrive, session= and logfile= with full paths, byte for byte as
    // written.
    EXPECT_EQ(SplitNul(ReadWholeFile(out)),
              (std::vector<std::string>{"session=" + session, "logfile=" + (folder / "orders.log").string()}));
    EXPECT_FALSE(fs::exists(pwned));
    EXPECT_FALSE(fs::exists(folder / "PWNED"));
  }
}

TEST(BatchFile, TheProgramPathIsQuotedToo) {
  TempDir dir;
  // A single quote, $( ) and backquotes in the program's own folder.
  const fs::path folder = dir.Path() / "it's a $(bad) `name`";
  fs::create_directories(folder);
  const std::string out = dir.File("args");
  const std::string program = (folder / "tool").string();
  WriteWholeFile(program, "#!/bin/sh\nprintf '%s\\0' \"$@\" >'" + out + "'\n");
  ::chmod(program.c_str(), 0700);
  WriteWholeFile(dir.File("a.uld"), "[Load]\r\n");
  WriteBatchFile(Options(dir.File("a.uld"), dir.File("a.log"), dir.File("a.sh")), program);
  // The program path is single-quoted like the rest. An inner quote is written as '\'' (close the
  // quote, an escaped quote, reopen), so the shell expands none of the folder's text.
  EXPECT_EQ(ReadWholeFile(dir.File("a.sh")),
            "#!/bin/sh\nexec '" + dir.Path().string() + "/it'\\''s a $(bad) `name`/tool' 'session=" +
                dir.File("a.uld") + "' 'logfile=" + dir.File("a.log") + "'\n");
  ASSERT_EQ(RunUnderEmptyEnvironment(dir.File("a.sh")), 0);
  EXPECT_EQ(SplitNul(ReadWholeFile(out)),
            (std::vector<std::string>{"session=" + dir.File("a.uld"), "logfile=" + dir.File("a.log")}));
}

TEST(BatchFile, RelativeNamesBecomeAbsolute) {
  const std::string cwd = fs::current_path().string();
  // Relative session and log names get the current directory prepended before quoting; the program
  // path is kept as given.
  EXPECT_EQ(BatchFileText("/usr/bin/veltrastor", "session", "s/a.uld", "a.log"),
            "#!/bin/sh\nexec '/usr/bin/veltrastor' 'session=" + cwd + "/s/a.uld' 'logfile=" + cwd + "/a.log'\n");
}

TEST(BatchFile, LogAndBatchNamesFollowTheSessionFile) {
  struct Case {
    const char* session;
    const char* log;
    const char* batch;
  } cases[] = {
      {"/s/orders.uld", "/s/orders.log", "/s/orders.sh"},
      {"/s/orders.v2.ula", "/s/orders.v2.log", "/s/orders.v2.sh"},
      {"/s.uld/orders.uld", "/s.uld/orders.log", "/s.uld/orders.sh"},  // a point in a folder is no extension
      {"/s.d/orders", "/s.d/orders.log", "/s.d/orders.sh"},
      {"/s/.hidden", "/s/.hidden.log", "/s/.hidden.sh"},
  };
  // Only the extension of the last path part is replaced. A dotted folder is kept, a name without
  // extension just gains .log or .sh, and a leading dot does not start an extension.
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultLogFileFor(c.session), c.log) << c.session;
    EXPECT_EQ(DefaultBatchFileFor(c.session), c.batch) << c.session;
  }
  // The creator can be built without logon options. NewOptions sets the kind to "session" and
  // derives the log and batch names, and without a file it leaves the session name empty.
  TLogonBatchFileCreator creator(nullptr, nullptr);
  TLogonBatchOptions o = creator.NewOptions("/s/orders.uld");
  EXPECT_EQ(o.Kind, "session");
  EXPECT_EQ(o.SessionFile, "/s/orders.uld");
  EXPECT_EQ(o.LogFile, "/s/orders.log");
  EXPECT_EQ(o.BatchFile, "/s/orders.sh");
  EXPECT_EQ(creator.NewOptions().SessionFile, "");
}

TEST(BatchFile, ValidationNamesTheFirstMissingValue) {
  TempDir dir;
  TDBFDBLogonOption dbf;
  dbf.Database = dir.Path().string();
  TMysqlDBLogonOption my;
  my.Username = "u";
  my.Password = "p";
  my.Server = "127.0.0.1";
  my.Port = "3306";
  TDBFDBLogonOption noFolder;
  TMysqlDBLogonOption noPassword = my;
  noPassword.Password = "";
  struct Case {
    TLogonOption* source;
    TLogonOption* target;
    const char* session;
    const char* log;
    const char* batch;
    const char* message;
  } cases[] = {
      {&dbf, &my, "a.uld", "a.log", "a.sh", ""},
      {nullptr, nullptr, "a.uld", "a.log", "a.sh", ""},
      {&noFolder, &noPassword, "a.uld", "a.log", "a.sh", "Please choose DBF path."},
      {&dbf, &noPassword, "", "", "", "Please enter Password."},
      {&dbf, &my, "  ", "a.log", "a.sh", "Please enter sessoin file name."},
      {&dbf, &my, "a.uld", "", "a.sh", "Please enter log file name."},
      {&dbf, &my, "a.uld", "a.log", "", "Please enter batch file name."},
  };
  // Validation stops at the first missing value. The source's DBF folder comes first, then the
  // target's password, then the session, log and batch names, and a blank name counts as missing.
  // With no logon options, only the names are checked.
  for (const auto& c : cases) {
    TLogonBatchOptions o = Options(c.session, c.log, c.batch);
    o.SourceLogonOption = c.source;
    o.TargetLogonOption = c.target;
    // Validate returns true exactly when Message stays empty.
    EXPECT_EQ(o.Validate(), std::string(c.message).empty()) << c.message;
    EXPECT_EQ(o.Message, c.message);
  }
}

TEST(BatchFile, HidesThePasswordOfAParameterText) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {" mysql_username=\"u\" mysql_server=\"h\"", " mysql_username=\"u\" mysql_server=\"h\""},
      {" mysql_password=\"x\" mysql_server=\"h\"", " mysql_password=\"******\" mysql_server=\"h\""},
      {" mysql_password=\"a much longer secret\" p=\"1\"", " mysql_password=\"******\" p=\"1\""},
      {" mysql_password=\"\" mysql_port=\"3306\"", " mysql_password=\"******\" mysql_port=\"3306\""},
      {" dbf_password=\"unterminated", " dbf_password=\"******\""},
      {" PASSWORD=\"a\" password=\"b\"", " PASSWORD=\"******\" password=\"b\""},
      {" password=unquoted", " password=unquoted"},
  };
  // Only the first key=" whose key ends in password, in any case, is masked. Any value, even an
  // empty one, becomes six stars. An unterminated value is masked to the end and its closing quote
  // added, while an unquoted value is left as it is.
  for (const auto& c : cases) EXPECT_EQ(HidePasswordInParams(c.text), c.shown) << c.text;
}

TEST(BatchFile, WritesLogonSectionsAndReplacesAnOldScript) {
  TempDir dir;
  const std::string session = dir.File("orders.uld");
  WriteWholeFile(session, "[Load]\r\nConvertType=TableToTable\r\nSourceTable=ORDERS\r\n");
  WriteWholeFile(dir.File("orders.sh"), "old script\n");
  TDBFDBLogonOption dbf;
  dbf.Database = dir.Path().string();
  TMysqlDBLogonOption my;
  my.Username = "u";
  my.Password = "secret";
  my.Server = "db.example";
  my.Port = "3307";
  my.Database = "shop";
  TLogonBatchFileCreator creator(&dbf, &my);
  TLogonBatchOptions o = creator.NewOptions(session);
  ASSERT_TRUE(o.Validate()) << o.Message;
  // Writing the script also saves the source and target logon options into the session file under
  // [SourceDB] and [TargetDB], keeping its [Load] section.
  WriteBatchFile(o, "/opt/veltrastor/bin/veltrastor");

  // The old script is replaced whole.
  EXPECT_EQ(ReadWholeFile(dir.File("orders.sh")), "#!/bin/sh\nexec '/opt/veltrastor/bin/veltrastor' 'session=" + session +
                                                      "' 'logfile=" + dir.File("orders.log") + "'\n");
  TMyIniFile ini(session);
  EXPECT_EQ(ini.ReadString("Load", "SourceTable", ""), "ORDERS");
  EXPECT_EQ(ini.ReadString("SourceDB", "Database", ""), dir.Path().string());
  EXPECT_EQ(ini.ReadString("TargetDB", "Server", ""), "db.example");
  EXPECT_EQ(ini.ReadString("TargetDB", "Database", ""), "shop");
  TMysqlDBLogonOption back;
  // The password is checked only through LoadFromIni, so whatever form it is stored in must load
  // back to the same text.
  back.LoadFromIni(session, "TargetDB");
  EXPECT_EQ(back.Password, "secret");
  struct stat st {};
  ASSERT_EQ(::stat(session.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a session file holding a password is private";
  // Nothing but the script is left in the folder (no temporary).
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.Path())) files += e.is_regular_file() ? 1 : 0;
  // Only the session file and the new script remain; the old script was overwritten, not kept
  // beside it.
  EXPECT_EQ(files, 2);
}

TEST(BatchFile, AFolderThatTakesNoFileIsNamedAndNothingChanges) {
  TempDir dir;
  const std::string session = dir.File("orders.uld");
  const std::string sessionText = "[Load]\r\nConvertType=TableToTable\r\n";
  WriteWholeFile(session, sessionText);
  TDBFDBLogonOption dbf;
  dbf.Database = dir.Path().string();

  struct Case {
    std::string batch;
    std::string message;
  };
  // /proc refuses new files. Its message ends at the opening parenthesis because the system's
  // error text after it varies.
  std::vector<Case> cases = {
      {"/proc/veltrastor-orders.sh", "Cannot write the batch file \"/proc/veltrastor-orders.sh\": the folder \"/proc\" is not writable ("},
      {dir.File("missing/orders.sh"),
       "Cannot write the batch file \"" + dir.File("missing/orders.sh") + "\": the folder \"" + dir.File("missing") +
           "\" does not exist"},
      {dir.Path().string(), "Cannot write the batch file \"" + dir.Path().string() + "\": it is a folder"},
  };
  // A read-only folder holding the user's own script; the write must fail and leave that script as
  // it was.
  const fs::path locked = dir.Path() / "locked";
  fs::create_directories(locked);
  WriteWholeFile((locked / "orders.sh").string(), "the user's own script\n");
  ::chmod(locked.c_str(), 0555);
  if (::geteuid() != 0) {  // root writes anyway
    cases.push_back({(locked / "orders.sh").string(),
                     "Cannot write the batch file \"" + (locked / "orders.sh").string() + "\": the folder \"" +
                         locked.string() + "\" is not writable (Permission denied)"});
  }
  // A session file that does not exist is reported too, and the attempt must not create it.
  cases.push_back({dir.File("orders.sh"), "Cannot write the batch file \"" + dir.File("orders.sh") +
                                              "\": the session file \"" + dir.File("typo.uld") + "\" does not exist"});
  for (const auto& c : cases) {
    // Only the last case uses the nonexistent typo.uld as its session.
    const bool typo = c.message.find("typo.uld") != std::string::npos;
    TLogonBatchOptions o = Options(typo ? dir.File("typo.uld") : session, dir.File("orders.log"), c.batch);
    o.SourceLogonOption = &dbf;
    try {
      WriteBatchFile(o, "/usr/bin/veltrastor");
      ADD_FAILURE() << "no error for " << c.batch;
    } catch (const IoError& e) {
      // Only the start of the message is compared, so the system's text after it may vary.
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
    // After every failure the session file is unchanged, and neither typo.uld nor orders.sh
    // appears.
    EXPECT_EQ(ReadWholeFile(session), sessionText) << "the session file is untouched";
    EXPECT_FALSE(fs::exists(dir.File("typo.uld")));
    EXPECT_FALSE(fs::exists(dir.File("orders.sh")));
  }
  ::chmod(locked.c_str(), 0755);
  // With the folder writable again, the user's script still has its original text, so a refused
  // write does not truncate it.
  EXPECT_EQ(ReadWholeFile((locked / "orders.sh").string()), "the user's own script\n");
}

TEST(BatchFile, TheSessionManagerHandsTheSavedFileToTheCreatorsDialog) {
  std::vector<std::string> asked;
  // The dialog hook records each file with the batch name NewOptions derives for it, and accepts
  // only yes.uld.
  TLogonBatchFileCreator::SetDialogFunction([&](TLogonBatchFileCreator& c, const std::string& file) {
    asked.push_back(file + "|" + c.NewOptions(file).BatchFile);
    return file == "/s/yes.uld";
  });
  TLogonBatchFileCreator creator(nullptr, nullptr);
  TSessionManager manager(&creator);
  EXPECT_EQ(manager.BatchFileCreator(), &creator);
  // MakeBatchFile passes the saved session file to the creator's dialog and returns its answer.
  EXPECT_TRUE(manager.MakeBatchFile("/s/yes.uld"));
  EXPECT_FALSE(manager.MakeBatchFile("/s/no.uld"));
  // ShowDialog without a file gives the hook an empty name, which yields the "|" entry with both
  // names empty.
  EXPECT_TRUE(creator.ShowDialog() == false);
  EXPECT_EQ(asked, (std::vector<std::string>{"/s/yes.uld|/s/yes.sh", "/s/no.uld|/s/no.sh", "|"}));
  // A manager built without a creator returns false.
  EXPECT_FALSE(TSessionManager(nullptr).MakeBatchFile("/s/yes.uld"));
  // The hook is set on the class, not on one creator, so it is cleared here to keep later tests
  // free of it. Without a hook, ShowDialogFor returns false.
  TLogonBatchFileCreator::SetDialogFunction(nullptr);
  EXPECT_FALSE(creator.ShowDialogFor("/s/yes.uld")) << "no dialog installed";
}

}  // namespace
}  // namespace veltrastor
