#include <gtest/gtest.h>

#include "Linux/PostgreSQL/PostgreSQLAddress.h"

namespace orvane::test {
namespace {

TEST(AddressOfACloud, isDescribedWithoutThePassword) {
  EXPECT_EQ(*describedAddress("host=db.example port=5433 dbname=orvane user=mia password=secret"),
            "the PostgreSQL server db.example, port 5433, database orvane, user mia");
  EXPECT_EQ(*describedAddress("postgresql://mia:secret@db.example/orvane"),
            "the PostgreSQL server db.example, database orvane, user mia");
  EXPECT_EQ(*describedAddress("hostaddr=192.0.2.1"), "the PostgreSQL server 192.0.2.1");
}

TEST(AddressOfACloud, mayBeAService) {
  EXPECT_EQ(*describedAddress("service=home"), "the PostgreSQL server of the service home");
  EXPECT_EQ(*describedAddress("service=home host=db.example"),
            "the PostgreSQL server of the service home, db.example");
}

TEST(AddressOfACloud, isRefusedWithoutBeingRepeated) {
  for (const auto* address :
       {"host=db.example passwrod=secret", "postgresql://mia:1/secret@db.example/orvane",
        "postgresql://mia:top@secret@db.example"}) {
    const auto described = describedAddress(address);
    ASSERT_FALSE(described.has_value()) << *described;
    EXPECT_EQ(described.error().localizedDescription,
              "The address of the cloud is no connection string of libpq.");
  }
}

}  // namespace
}  // namespace orvane::test
