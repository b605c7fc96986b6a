#include <gtest/gtest.h>

#include <sys/mount.h>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "cddb_test_server.h"
#include "loopback_peers.h"
#include "metadata/disc_id.h"
#include "settings/ini_file.h"
#include "support/freedb_example.h"
#include "support/test_support.h"
#include "support/virtual_disc.h"

namespace {

const QByteArray kCategory = "rock";

class LookupCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApp();
    TocAddresses toc;  // the two tracks of disc_ as the drive reports them
    toc.trackStarts = {{0, 2, 0}, {0, 6, 0}};
    toc.leadOut = {0, 12, 0};
    discId_ = QString::number(ComputeDiscId(toc), 16).rightJustified(8, '0').toLatin1();
    entry_ = LoopAlbumEntry(discId_, 2);
  }

  void Serve(CddbTestServer& server, bool found = true) {
    server.SetQueryAnswer(found
                              ? "200 " + kCategory + ' ' + discId_ + " Loop Artist / Loop Album\r\n"
                              : "202 No match for disc ID " + discId_ + ".\r\n");
    server.AddEntry(kCategory, discId_, entry_);
  }

  QStringList Args(quint16 port, const QStringList& more = {}) const {
    return QStringList{"--virtual-disc", disc_.CuePath(),      "lookup", "--server", "127.0.0.1",
                       "--port",         QString::number(port)} +
           more;
  }

  QString Section() const { return QString::fromLatin1(discId_).toUpper(); }

  void ExpectStored(const char* what) {
    IniFile cache("discs.ini");
    const struct {
      const char* key;
      const char* value;
    } keys[] = {{"Disc_Artist", "Loop Artist"}, {"Disc_Title", "Loop Album"},
                {"Disc_Year", "2024"},          {"Disc_Genre", "Test Genre"},
                {"Track_1", "First Song"},      {"Track_2", "Second Song"}};
    for (const auto& k : keys) {
      QString value;
      cache.ReadString(Section(), k.key, "", value);
      EXPECT_EQ(value, k.value) << what << ": " << k.key;
    }
  }

  TempConfig config_;
  TestDisc disc_{{TestTrack(300), TestTrack(450)}};
  QByteArray discId_;
  QByteArray entry_;
};

TEST_F(LookupCommand, FindsStoresAndPrintsTheRecord) {
  CddbTestServer line(CddbTestServer::Mode::Line);
  CddbTestServer http(CddbTestServer::Mode::Http);
  Serve(line);
  Serve(http);
  const ProcessResult viaTcp = RunCli(config_.Dir(), Args(line.Port(), {"--json"}));
  ASSERT_EQ(viaTcp.exitCode, 0) << viaTcp.err.constData();
  ExpectStored("line protocol");
  // With --json the status lines go to stderr and stdout holds one document.
  EXPECT_TRUE(viaTcp.err.startsWith("FreeDB Disc ID:  " + discId_.toUpper() + "\n"))
      << viaTcp.err.constData();
  EXPECT_TRUE(viaTcp.err.contains("\nDisc is found, reading information...\n"));
  const QJsonObject record = QJsonDocument::fromJson(viaTcp.out).object();
  EXPECT_EQ(record["artist"].toString(), "Loop Artist");
  EXPECT_EQ(record["album"].toString(), "Loop Album");
  EXPECT_EQ(record["discId"].toString(), Section());

  // A later run reads the record back from the disc cache.
  const ProcessResult info =
      RunCli(config_.Dir(), {"--virtual-disc", disc_.CuePath(), "info", "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err.constData();
  const QJsonObject stored = QJsonDocument::fromJson(info.out).object();
  EXPECT_TRUE(stored["cached"].toBool());
  EXPECT_EQ(stored["artist"].toString(), "Loop Artist");
  EXPECT_EQ(stored["album"].toString(), "Loop Album");
  EXPECT_EQ(stored["year"].toString(), "2024");
  EXPECT_EQ(stored["genre"].toString(), "Test Genre");
  EXPECT_EQ(stored["tracks"].toArray().at(1).toObject()["title"].toString(), "Second Song");

  QFile::remove(config_.File("discs.ini"));
  const ProcessResult viaHttp = RunCli(config_.Dir(), Args(http.Port(), {"--http"}));
  ASSERT_EQ(viaHttp.exitCode, 0) << viaHttp.err.constData();
  ExpectStored("HTTP");
  EXPECT_TRUE(viaHttp.out.startsWith("FreeDB Disc ID:  " + discId_.toUpper() + "\n"))
      << "status lines as they come";
  EXPECT_TRUE(viaHttp.out.contains("Artist: Loop Artist\n"));
  EXPECT_TRUE(viaHttp.out.contains("Loop Artist - Second Song\n"));
}

TEST_F(LookupCommand, ThroughEachProxy) {
  QTemporaryDir danteDir, tinyDir;
  auto dante = StartDante(danteDir);
  auto microsocks = StartMicrosocks("bob", "pw");
  auto tinyproxy = StartTinyproxy(tinyDir, "alice", "secret");
  ASSERT_TRUE(dante->Ready() && microsocks->Ready() && tinyproxy->Ready());
  CddbTestServer line(CddbTestServer::Mode::Line);
  CddbTestServer http(CddbTestServer::Mode::Http);
  Serve(line);
  Serve(http);
  const struct {
    QString proxy;
    bool http;
  } cases[] = {
      {QString("socks4://127.0.0.1:%1").arg(dante->Port()), false},
      {QString("socks4a://127.0.0.1:%1").arg(dante->Port()), false},
      {QString("socks5://127.0.0.1:%1").arg(dante->Port()), false},
      {QString("socks5://bob:pw@127.0.0.1:%1").arg(microsocks->Port()), false},
      {QString("http://alice:secret@127.0.0.1:%1").arg(tinyproxy->Port()), false},
      {QString("http://alice:secret@127.0.0.1:%1").arg(tinyproxy->Port()), true},
  };
  for (const auto& c : cases) {
    QFile::remove(config_.File("discs.ini"));
    const QStringList extra =
        c.http ? QStringList{"--http", "--proxy", c.proxy} : QStringList{"--proxy", c.proxy};
    const ProcessResult result =
        RunCli(config_.Dir(), Args(c.http ? http.Port() : line.Port(), extra));
    EXPECT_EQ(result.exitCode, 0) << c.proxy.toStdString() << ": " << result.err.constData();
    ExpectStored(c.proxy.toUtf8().constData());
  }

  const ProcessResult refused =
      RunCli(config_.Dir(),
             Args(line.Port(),
                  {"--proxy", QString("socks5://bob:no@127.0.0.1:%1").arg(microsocks->Port())}));
  EXPECT_EQ(refused.exitCode, 4);
  EXPECT_EQ(refused.err.trimmed(), "korvane-cli: Proxy error: Authentication failed");
}

TEST_F(LookupCommand, NotFoundLeavesTheCacheAlone) {
  CddbTestServer server(CddbTestServer::Mode::Line);
  Serve(server, false);
  const ProcessResult result = RunCli(config_.Dir(), Args(server.Port()));
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.err, "korvane-cli: Disc is not found in FreeDB\n") << "no stray closing line";
  EXPECT_FALSE(QFile::exists(config_.File("discs.ini")));

  // A read that fails after the match keeps nothing of the match either.
  CddbTestServer hangsUp(CddbTestServer::Mode::Line);
  Serve(hangsUp);
  hangsUp.SetHangUpOn("cddb read");
  EXPECT_EQ(RunCli(config_.Dir(), Args(hangsUp.Port())).exitCode, 4);
  EXPECT_FALSE(QFile::exists(config_.File("discs.ini")));

  const ProcessResult info =
      RunCli(config_.Dir(), {"--virtual-disc", disc_.CuePath(), "info", "--json"});
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_FALSE(QJsonDocument::fromJson(info.out).object()["cached"].toBool());
  EXPECT_FALSE(QFile::exists(config_.File("discs.ini"))) << "info only reads";
}

// The disc cache on a full disk (a small tmpfs, filled; where mounting is not allowed, a
// folder in the way of the cache's lock): the lookup shows what it found but fails.
TEST_F(LookupCommand, ACacheThatCannotBeWrittenFailsTheLookupAndSaysSo) {
  const QString full = config_.File("full");
  ASSERT_TRUE(QDir().mkpath(full));
  const QByteArray native = QFile::encodeName(full);
  const bool mounted = ::mount("tmpfs", native.constData(), "tmpfs", 0, "size=8k") == 0;
  if (mounted) {
    WriteFileBytes(full + "/filler", QByteArray(64 * 1024, 'x'));  // as much as fits
  } else {
    ASSERT_TRUE(QDir().mkpath(full + "/discs.ini.lock"));
  }
  CddbTestServer server(CddbTestServer::Mode::Line);
  Serve(server);
  const ProcessResult r = RunCli(full, Args(server.Port()));
  if (mounted) ::umount(native.constData());
  EXPECT_EQ(r.exitCode, 4) << r.err.constData();
  EXPECT_TRUE(r.err.contains("the disc cache could not be written: " +
                             QFile::encodeName(full + "/discs.ini")))
      << r.err.constData();
  EXPECT_TRUE(r.out.contains("Loop Album")) << "what was found is shown";
}

TEST_F(LookupCommand, NetworkFailuresAndBadOptions) {
  const quint16 closedPort = FreeLoopbackPort();
  const ProcessResult refused = RunCli(config_.Dir(), Args(closedPort));
  EXPECT_EQ(refused.exitCode, 4);
  EXPECT_TRUE(refused.err.trimmed().startsWith(
      QString("korvane-cli: Failed to connect to 127.0.0.1:%1: ").arg(closedPort).toUtf8()))
      << refused.err.constData();

  // A server that never answers is given up after the answer timeout, and the message says so.
  CddbTestServer silent(CddbTestServer::Mode::Line);
  silent.SetSilent(true);
  const ProcessResult quiet = RunCli(config_.Dir(), Args(silent.Port()));
  EXPECT_EQ(quiet.exitCode, 4);
  EXPECT_EQ(quiet.err.trimmed(),
            QString("korvane-cli: Fatal error! Network subsystem failed! 127.0.0.1:%1: "
                    "timed out after 30 s waiting for an answer")
                .arg(silent.Port())
                .toUtf8());

  // A server that does not speak HTTP is named as such; the network did not fail.
  CddbTestServer lineServer(CddbTestServer::Mode::Line);
  const ProcessResult notHttp = RunCli(config_.Dir(), Args(lineServer.Port(), {"--http"}));
  EXPECT_EQ(notHttp.exitCode, 4);
  EXPECT_TRUE(notHttp.err.startsWith(QString("korvane-cli: 127.0.0.1:%1: the server does not "
                                             "answer in HTTP (")
                                         .arg(lineServer.Port())
                                         .toUtf8()))
      << notHttp.err.constData();

  for (const QStringList& bad :
       {QStringList{"--port", "0"}, QStringList{"--proxy", "ftp://127.0.0.1:21"},
        QStringList{"--proxy", "socks5://127.0.0.1"}}) {
    EXPECT_EQ(RunCli(config_.Dir(), Args(1, bad)).exitCode, 1) << bad.join(' ').toStdString();
  }
  EXPECT_FALSE(QFile::exists(config_.File("discs.ini")));
}

// Titles in any script come back unchanged; control characters in them never reach the
// terminal as they are.
TEST_F(LookupCommand, UnicodeTitlesWholeAndControlCharactersReplaced) {
  const QString artist = QString::fromUtf8("\u30c6\u30b9\u30c8");
  const QString album = QString::fromUtf8("\u0391\u03bb\u03c6\u03b1");
  const QString first = QString::fromUtf8("\u041f\u0435\u0441\u043d\u044f");
  CddbTestServer server(CddbTestServer::Mode::Line);
  server.SetQueryAnswer("200 " + kCategory + ' ' + discId_ + " x\r\n");
  server.AddEntry(kCategory, discId_,
                  ("DTITLE=" + artist + " / " + album + "\r\nTTITLE0=" + first +
                   "\r\nTTITLE1=Bell\x1b[2Jring\r\n")
                      .toUtf8());
  const ProcessResult plain = RunCli(config_.Dir(), Args(server.Port()));
  ASSERT_EQ(plain.exitCode, 0) << plain.err.constData();
  EXPECT_FALSE(plain.out.contains('\x1b'));
  EXPECT_TRUE(QString::fromUtf8(plain.out).contains(artist + " - Bell?[2Jring\n"))
      << plain.out.constData();

  const ProcessResult info =
      RunCli(config_.Dir(), {"--virtual-disc", disc_.CuePath(), "info", "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err.constData();
  const QJsonObject stored = QJsonDocument::fromJson(info.out).object();
  EXPECT_EQ(stored["artist"].toString(), artist);
  EXPECT_EQ(stored["album"].toString(), album);
  const QJsonArray tracks = stored["tracks"].toArray();
  EXPECT_EQ(tracks.at(0).toObject()["title"].toString(), first);
  EXPECT_EQ(tracks.at(1).toObject()["title"].toString(), "Bell\x1b[2Jring")
      << "JSON escapes it and keeps it whole";

  const ProcessResult text = RunCli(config_.Dir(), {"--virtual-disc", disc_.CuePath(), "info"});
  EXPECT_FALSE(text.out.contains('\x1b'));
  EXPECT_TRUE(QString::fromUtf8(text.out).contains("Album: " + album + "\n"))
      << text.out.constData();
}

// CD-TEXT of a compilation marks the disc various artists; the server's entry names one
// artist for the disc, and the lookup stores it in place of that mark.
TEST_F(LookupCommand, LookupDecidesTheVariousArtistsMarkAfresh) {
  TestDisc compilation({{300, "A", "Ann"}, {450, "B", "Bob"}}, "Mix", "Various");
  CddbTestServer server(CddbTestServer::Mode::Line);
  Serve(server);
  const QStringList disc = {"--virtual-disc", compilation.CuePath()};
  const ProcessResult before = RunCli(config_.Dir(), disc + QStringList{"info", "--json"});
  ASSERT_EQ(before.exitCode, 0) << before.err.constData();
  EXPECT_TRUE(QJsonDocument::fromJson(before.out).object()["variousArtists"].toBool());

  const ProcessResult lookup = RunCli(config_.Dir(), disc + Args(server.Port()).mid(2));
  ASSERT_EQ(lookup.exitCode, 0) << lookup.err.constData();
  ExpectStored("after CD-TEXT");
  const ProcessResult after = RunCli(config_.Dir(), disc + QStringList{"info", "--json"});
  const QJsonObject record = QJsonDocument::fromJson(after.out).object();
  EXPECT_FALSE(record["variousArtists"].toBool());
  EXPECT_EQ(record["tracks"].toArray().at(1).toObject()["artist"].toString(), "Loop Artist");
}

// An inexact answer lists several discs: --list prints them numbered and reads none,
// --match N reads the N-th, and without either the first is read with a note saying so.
TEST_F(LookupCommand, InexactMatchesAreListedAndChosenByNumber) {
  CddbTestServer server(CddbTestServer::Mode::Line);
  server.SetQueryAnswer(
      "211 Found inexact matches, list follows (until terminating `.')\r\n"
      "misc " +
      discId_ +
      " Other Band / Other Album\r\n"
      "rock " +
      discId_ +
      " Loop Artist / Loop Album\r\n"
      "jazz " +
      discId_ + " Third / Three\r\n.\r\n");
  server.AddEntry(kCategory, discId_, entry_);
  server.AddEntry("misc", discId_, LoopAlbumEntry(discId_, 2).replace("Loop Artist", "Other Band"));

  const ProcessResult list = RunCli(config_.Dir(), Args(server.Port(), {"--list"}));
  ASSERT_EQ(list.exitCode, 0) << list.err.constData();
  EXPECT_TRUE(list.out.contains(" 1  misc " + discId_ + "  Other Band / Other Album\n" +
                                " 2  rock " + discId_ + "  Loop Artist / Loop Album\n" +
                                " 3  jazz " + discId_ + "  Third / Three\n"))
      << list.out.constData();
  EXPECT_FALSE(list.out.contains("reading information")) << list.out.constData();
  EXPECT_FALSE(QFile::exists(config_.File("discs.ini")));
  const ProcessResult json = RunCli(config_.Dir(), Args(server.Port(), {"--list", "--json"}));
  const QJsonArray matches = QJsonDocument::fromJson(json.out).object()["matches"].toArray();
  ASSERT_EQ(matches.size(), 3) << json.out.constData();
  EXPECT_EQ(matches[2].toObject()["category"].toString(), "jazz");
  EXPECT_EQ(matches[2].toObject()["number"].toInt(), 3);

  const ProcessResult beyond = RunCli(config_.Dir(), Args(server.Port(), {"--match", "4"}));
  EXPECT_EQ(beyond.exitCode, 1);
  EXPECT_TRUE(beyond.err.contains("--match 4: the server lists 3 discs")) << beyond.err.constData();
  for (const char* bad : {"0", "x"}) {
    EXPECT_EQ(RunCli(config_.Dir(), Args(server.Port(), {"--match", bad})).exitCode, 1) << bad;
  }

  const ProcessResult first = RunCli(config_.Dir(), Args(server.Port()));
  ASSERT_EQ(first.exitCode, 0) << first.err.constData();
  EXPECT_TRUE(first.out.contains("3 discs match; reading the first")) << first.out.constData();
  EXPECT_TRUE(first.out.contains("Artist: Other Band")) << first.out.constData();

  const ProcessResult second = RunCli(config_.Dir(), Args(server.Port(), {"--match", "2"}));
  ASSERT_EQ(second.exitCode, 0) << second.err.constData();
  EXPECT_FALSE(second.out.contains("discs match")) << second.out.constData();
  ExpectStored("--match 2");
}

// A disc whose CD-TEXT names one performer keeps that artist on every reading; a lookup
// then decides the artist afresh and stores it.
TEST(InfoCommand, CdTextOfOnePerformerKeepsTheArtist) {
  EnsureCoreApp();
  TempConfig config;
  TestDisc disc({{300, "Intro", ""}, {450, "Outro", ""}}, "Solo Album", "The Performer");
  for (int run = 0; run < 2; ++run) {
    const ProcessResult info =
        RunCli(config.Dir(), {"--virtual-disc", disc.CuePath(), "info", "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err.constData();
    const QJsonObject record = QJsonDocument::fromJson(info.out).object();
    EXPECT_EQ(record["artist"].toString(), "The Performer") << run;
    EXPECT_EQ(record["tracks"].toArray().at(1).toObject()["artist"].toString(), "The Performer")
        << run;
  }
}

}  // namespace
