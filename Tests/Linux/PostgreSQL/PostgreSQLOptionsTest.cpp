#include <array>
#include <cstdlib>
#include <fstream>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "Linux/Posix/FileDescriptor.h"
#include "Linux/PostgreSQL/PostgreSQLOptions.h"
#include "Tests/Linux/PostgreSQL/CloudInCluster.h"
#include "Tests/Support/TemporaryDirectory.h"

namespace orvane::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

/// A variable of the environment, for as long as this lives.
class Variable {
 public:
  Variable(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;
  ~Variable() { ::unsetenv(name_); }

 private:
  const char* name_;
};

/// A server that agrees to encrypt, and then says nothing more. It takes one connection.
class SilentServer {
 public:
  SilentServer() : listening_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* const any = reinterpret_cast<sockaddr*>(&address);
    if (::bind(listening_.get(), any, size) != 0 || ::listen(listening_.get(), 1) != 0 ||
        ::getsockname(listening_.get(), any, &size) != 0) {
      throw std::runtime_error("There is no port to listen at");
    }
    port_ = ::ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  ~SilentServer() {
    ::shutdown(listening_.get(), SHUT_RDWR);
    thread_.join();
  }

  std::string address() const { return fmt::format("hostaddr=127.0.0.1 port={}", port_); }

  /// Whether the client, which has left, had asked for encryption.
  bool wasAskedToEncrypt() {
    thread_.join();
    thread_ = std::thread([] {});
    return wasAsked_;
  }

 private:
  void serve() {
    const FileDescriptor client(::accept(listening_.get(), nullptr, nullptr));
    constexpr std::array<char, 8> request{0, 0, 0, 8, 4, '\xD2', 22, 47};
    std::array<char, 8> first{};
    ::recv(client.get(), first.data(), first.size(), MSG_WAITALL);
    wasAsked_ = first == request;
    if (!wasAsked_) return;
    ::send(client.get(), "S", 1, MSG_NOSIGNAL);
    while (::recv(client.get(), first.data(), first.size(), 0) > 0) {
    }
  }

  FileDescriptor listening_;
  in_port_t port_ = 0;
  bool wasAsked_ = false;
  std::thread thread_;
};

CKError refusalOf(const std::string& address) {
  PostgreSQLTimeouts hasty;
  hasty.connecting = std::chrono::milliseconds(200);
  const auto connection = PostgreSQLConnection::open(address, hasty, 0, {});
  return connection ? CKError{} : connection.error();
}

class PostgreSQLServices : public ::testing::Test {
 protected:
  void define(const std::string& service) { std::ofstream(file) << "[home]\n" << service << "\n"; }

  TemporaryDirectory folder;
  std::filesystem::path file = folder / "services";
  Variable fileOfServices{"PGSERVICEFILE", file.string()};
};

TEST_F(PostgreSQLServices, sayWhetherToEncrypt) {
  for (const auto& [mode, isEncrypted] : std::vector<std::pair<std::string, bool>>{
           {"", true}, {"sslmode=disable", false}, {"sslmode=require", true}}) {
    SilentServer server;
    define(mode);
    static_cast<void>(refusalOf("service=home " + server.address()));
    EXPECT_EQ(server.wasAskedToEncrypt(), isEncrypted) << mode;
  }
}

TEST_F(PostgreSQLServices, areOutweighedByTheAddress) {
  SilentServer server;
  define("sslmode=disable");
  static_cast<void>(refusalOf("service=home sslmode=prefer " + server.address()));
  EXPECT_TRUE(server.wasAskedToEncrypt());
}

TEST_F(PostgreSQLServices, mayAskToVerifyTheServer) {
  SilentServer server;
  const auto missing = (folder / "root.crt").string();
  define("sslmode=verify-full\nsslrootcert=" + missing);
  const auto error = refusalOf("service=home " + server.address());
  EXPECT_EQ(error.code, CKErrorCode::badContainer);
  EXPECT_EQ(error.localizedDescription,
            "The root certificate to know the server by, '" + missing + "', is missing.");
}

TEST_F(PostgreSQLServices, addSettingsOfTheSession) {
  CloudInCluster server;
  define("options=-c work_mem=3MB");
  auto connection = must(PostgreSQLConnection::open(
      server.cluster.connectionString("alice", "postgres", "service=home"), {}, 0, {}));
  EXPECT_EQ(must(connection.transact({{"SHOW work_mem", {}}}, {}))[0].text(0, 0), "3MB");
  EXPECT_EQ(must(connection.transact({{"SHOW search_path", {}}}, {}))[0].text(0, 0), "pg_catalog");
}

TEST_F(PostgreSQLServices, keepWhatTheyAloneSet) {
  define("sslmode=verify-ca\nkeepalives_idle=7\nhost=db.example");
  const auto options = must(PostgreSQLOptions::read("service=home dbname=orvane"));
  EXPECT_EQ(options.value("sslmode"), "verify-ca");
  EXPECT_EQ(options.value("keepalives_idle"), "7");
  EXPECT_EQ(options.value("keepalives_count"), "");
  EXPECT_EQ(options.value("dbname"), "orvane");
}

TEST_F(PostgreSQLServices, thatAreNotThereAreABadContainer) {
  define("host=db.example");
  const auto error = refusalOf("service=work");
  EXPECT_EQ(error.code, CKErrorCode::badContainer);
  EXPECT_THAT(
      error.localizedDescription,
      AllOf(HasSubstr("The service of the cloud's address cannot be used"), HasSubstr("work")));
  std::filesystem::remove(file);
  EXPECT_EQ(refusalOf("service=home").code, CKErrorCode::badContainer);
}

TEST(PostgreSQLEnvironment, saysWhetherToEncrypt) {
  const Variable mode("PGSSLMODE", "disable");
  SilentServer server;
  static_cast<void>(refusalOf(server.address()));
  EXPECT_FALSE(server.wasAskedToEncrypt());
}

TEST(PostgreSQLEnvironment, mayPreferEncryptionAsTheAddressMay) {
  EXPECT_EQ(must(PostgreSQLOptions::read("host=a")).value("sslmode"), "");
  EXPECT_EQ(must(PostgreSQLOptions::read("host=a sslmode=prefer")).value("sslmode"), "prefer");
  const Variable mode("PGSSLMODE", "prefer");
  EXPECT_EQ(must(PostgreSQLOptions::read("host=a")).value("sslmode"), "prefer");
}

TEST(PostgreSQLEnvironment, addsSettingsOfTheSession) {
  CloudInCluster server;
  const Variable options("PGOPTIONS", "-c work_mem=3MB");
  auto connection = server.connect("alice");
  EXPECT_EQ(must(connection.transact({{"SHOW work_mem", {}}}, {}))[0].text(0, 0), "3MB");
}

TEST(PostgreSQLAddresses, withAMistakeAreABadContainerAndNotRepeated) {
  for (const auto* address :
       {"host=db.example password=top secret", "host=db.example passwrod=secret",
        "host=db.example password='secret", "postgresql://mia:top/secret@db.example/orvane",
        "postgresql://mia:1/secret@db.example/orvane", "postgresql://mia:top@secret@db.example",
        "postgresql://mia@db.example/orvane?password=top&secret", "host=db.example port=secret",
        "host=db.example sslmode=secret"}) {
    const auto error = refusalOf(address);
    EXPECT_EQ(error.code, CKErrorCode::badContainer) << address;
    EXPECT_THAT(error.localizedDescription, Not(HasSubstr("secret"))) << address;
    EXPECT_THAT(error.localizedDescription, Not(HasSubstr("top"))) << address;
  }
}

TEST(PostgreSQLAddresses, nameTheOptionThatIsNotUnderstood) {
  for (const auto& [option, value] : std::map<std::string, std::string>{
           {"sslmode", "always"}, {"port", "65536"}, {"channel_binding", "perhaps"}}) {
    const auto error = refusalOf(fmt::format("host=db.example {}={}", option, value));
    EXPECT_EQ(error.code, CKErrorCode::badContainer);
    EXPECT_THAT(error.localizedDescription, HasSubstr("“" + option + "”"));
  }
}

TEST(PostgreSQLAddresses, mayListServers) {
  for (const auto* address :
       {"host=a,b port=1,2", "host=a,b", "port=1,2", "hostaddr=192.0.2.1,192.0.2.2 port=1,2",
        "postgresql://mia@[::1]:1,b:2/orvane"}) {
    EXPECT_TRUE(PostgreSQLOptions::read(address)) << address;
  }
}

}  // namespace
}  // namespace orvane::test
