#pragma once

#include "tests/data/database/support/db_test_support.h"

#include <memory>

namespace virel::test {

// A freshly opened vault database in a folder of the test, with the repository under test over it; both go
// (the database disposed) when the test ends.
template <typename Repository>
class RepositoryTest : public DatabaseTest {
  protected:
    void SetUp() override {
        db = open();
        repo = std::make_unique<Repository>(db);
    }
    void TearDown() override {
        repo.reset();
        await(db->dispose());
    }

    std::shared_ptr<VirelDatabase> db;
    std::unique_ptr<Repository> repo;
};

}  // namespace virel::test
