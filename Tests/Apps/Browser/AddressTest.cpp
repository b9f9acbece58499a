#include <initializer_list>
#include <optional>

#include <gtest/gtest.h>

#include "Apps/Browser/Address.h"

namespace orvane::test {
namespace {

struct Case {
  const char* text;
  const char* url;
};

void expectMeanings(std::initializer_list<Case> cases) {
  for (const auto& [text, url] : cases) EXPECT_EQ(urlOfAddress(text), url) << text;
}

TEST(Address, isAURL) {
  expectMeanings({{"https://example.org/page?q=1#top", "https://example.org/page?q=1#top"},
                  {"HTTP://Example.org", "http://Example.org"},
                  {"http://mia:secret@example.org:8080/", "http://mia:secret@example.org:8080/"},
                  {"file:///tmp/a.html", "file:///tmp/a.html"},
                  {"about:blank", "about:blank"},
                  {"data:text/html,<p>a b", "data:text/html,<p>a%20b"},
                  {"  https://example.org\n", "https://example.org"}});
}

TEST(Address, isAHost) {
  expectMeanings({{"example.org", "https://example.org"},
                  {"example.org/a b", "https://example.org/a%20b"},
                  {"example.org:8443/x", "https://example.org:8443/x"},
                  {"example.org?q=1", "https://example.org?q=1"},
                  {"bücher.example", "https://bücher.example"}});
}

TEST(Address, isAMachineNearby) {
  expectMeanings({{"localhost", "http://localhost"},
                  {"localhost:8080/x", "http://localhost:8080/x"},
                  {"app.localhost", "http://app.localhost"},
                  {"127.0.0.1:8080", "http://127.0.0.1:8080"},
                  {"[::1]:8080/", "http://[::1]:8080/"},
                  {"printer:631/", "http://printer:631/"},
                  {"nas/", "http://nas/"}});
}

TEST(Address, isAFile) { expectMeanings({{"/tmp/a b.html", "file:///tmp/a%20b.html"}}); }

TEST(Address, isNotAnythingElse) {
  for (const char* text :
       {"", "   ", "weather", "what is a ferry?", "mia@example.org", "mailto:mia@example.org",
        "javascript:alert(1)", "tel:123", "http://", "https:///path", "http://two words/",
        "file:tmp", "about:", "example.org:99999", "1.2.3", "3.14", "a..b", ".org", "[::1"}) {
    EXPECT_EQ(urlOfAddress(text), std::nullopt) << text;
  }
}

TEST(Scheme, isInLowerCase) {
  EXPECT_EQ(schemeOf("MailTo:mia@example.org"), "mailto");
  EXPECT_EQ(schemeOf("no scheme"), "");
  EXPECT_EQ(schemeOf("1a:b"), "");
}

TEST(Scheme, isForThisBrowserOrForAnotherProgram) {
  EXPECT_TRUE(isShownHere("https"));
  EXPECT_TRUE(isShownHere("blob"));
  EXPECT_FALSE(isShownHere("mailto"));
  EXPECT_FALSE(isShownHere("tel"));
}

}  // namespace
}  // namespace orvane::test
