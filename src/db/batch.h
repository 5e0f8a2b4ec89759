// Write batches: the one way to change a change-logged table.
//
// API notes (for every writer):
//
//   // Simplest: the body runs inside the batch; its failure rolls back.
//   // The body returns std::expected<T, E> with E = DbError or ErrorText
//   // (std::string); batch failures are converted to E (db_error_string).
//   DbResult<int64_t> id = write_batch(db, ChangeSource::Typed, [&](Db& db) -> DbResult<int64_t> {
//     auto changed = execute(db.connection(), "INSERT INTO labels (name, applies_to) VALUES (?1, ?2)",
//                            {name, "contact"});
//     if (!changed) return db_fail(changed.error());
//     return sqlite3_last_insert_rowid(db.connection());
//   });
//
//   // Step by step (erasure, or a writer that needs the batch id):
//   auto batch = WriteBatch::begin(db, ChangeSource::Typed);   // BEGIN DEFERRED, batch id,
//   if (!batch) return db_fail(batch.error());                 // app_context = source/id
//   ... statements on db.connection() ...                      // triggers append change_log
//   auto done = batch->commit();   // seal, app_context back to system/NULL, COMMIT
//   // Dropping an uncommitted WriteBatch (any early return) rolls it back.
//
// Rules:
// - The caller holds the db lock (or owns the Db before it is shared).
// - Reads that decide whether to write may run before the batch begins.
// - Never nest batches and never wrap put_setting/delete_setting in one.
// - While db.sample is set, ChangeSource::Typed is written as "sample";
//   every other source is kept.
// - A failure anywhere (a statement, the seal, the commit) rolls the whole
//   batch back: no rows, no change_log entries, app_context unchanged.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "db/db.h"
#include "db/error.h"

struct sqlite3;

namespace orrimel {

enum class ChangeSource { Typed, WebForm, Migration, Retention, Restore, System, Sample };

// The text written to app_context.source and change_log.source.
const char* change_source_text(ChangeSource source);

// The source a batch started with `source` writes: Typed becomes Sample
// while the Db's sample flag is set.
ChangeSource effective_source(const Db& db, ChangeSource source);

// 16 bytes of the system random source as 32 lower-case hex characters.
// Fails with "system random generator failed: " and the system's error.
DbResult<std::string> new_batch_id();

// UPDATE app_context SET source = ?1, batch_id = ?2 WHERE id = 1.
DbResult<void> set_change_source(sqlite3* connection, std::string_view source,
                                 std::optional<std::string_view> batch_id);

// UPDATE app_context SET source = 'system', batch_id = NULL WHERE id = 1.
DbResult<void> reset_change_source(sqlite3* connection);

// "ROLLBACK" when the engine reports an open transaction; its own failure
// is ignored.
void rollback_if_open(sqlite3* connection);

class WriteBatch {
 public:
  // BEGIN DEFERRED, a new batch id, app_context set to the effective source.
  static DbResult<WriteBatch> begin(Db& db, ChangeSource source);
  // The same with a source text written as given (erasure: "erasure" or
  // "sample"; the sample rule does not apply).
  static DbResult<WriteBatch> begin_with_source_text(Db& db, std::string_view source);

  WriteBatch(WriteBatch&& other) noexcept;
  WriteBatch& operator=(WriteBatch&&) = delete;
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;
  // Rolls back unless committed.
  ~WriteBatch();

  const std::string& batch_id() const { return batch_id_; }
  sqlite3* connection() const { return connection_; }

  // Seal, reset app_context, COMMIT. On failure the batch is rolled back.
  DbResult<void> commit();
  // The two halves of commit, for erasure which blanks rows in between.
  DbResult<int64_t> seal();
  DbResult<void> reset_and_commit();
  // Rolls back now (also done by the destructor).
  void rollback();

 private:
  WriteBatch(sqlite3* connection, std::string batch_id)
      : connection_(connection), batch_id_(std::move(batch_id)) {}
  sqlite3* connection_ = nullptr;
  std::string batch_id_;
  bool open_ = true;
};

namespace detail {
template <typename E>
E batch_error(DbError error) {
  if constexpr (std::is_same_v<E, DbError>) {
    return error;
  } else {
    return db_error_string(std::move(error));
  }
}
}  // namespace detail

// Runs `body(db)` inside one write batch and commits it when the body
// succeeds. `body` returns std::expected<T, E> (E = DbError or ErrorText).
template <typename F>
auto write_batch(Db& db, ChangeSource source, F&& body) -> std::invoke_result_t<F&, Db&> {
  using R = std::invoke_result_t<F&, Db&>;
  using E = typename R::error_type;
  auto batch = WriteBatch::begin(db, source);
  if (!batch) return std::unexpected<E>(detail::batch_error<E>(std::move(batch.error())));
  R result = body(db);
  if (!result) return result;  // the batch rolls back when dropped
  auto committed = batch->commit();
  if (!committed) return std::unexpected<E>(detail::batch_error<E>(std::move(committed.error())));
  return result;
}

}  // namespace orrimel
