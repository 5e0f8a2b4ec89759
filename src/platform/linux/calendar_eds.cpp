#include "platform/linux/calendar_eds_module.h"

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

namespace orrimel::calendar_module {

namespace {

constexpr const char* SOURCES_SERVICE = "org.gnome.evolution.dataserver.Sources5";
constexpr const char* SOURCES_PATH = "/org/gnome/evolution/dataserver/SourceManager";

// One call: a main context as the thread default (the kept one, or one of
// the call's own), and a cancellable that a watchdog thread cancels when the
// limit passes. Work the library queued on the context runs first and last.
class CallScope {
 public:
  CallScope(std::chrono::milliseconds limit, GMainContext* kept = nullptr)
      : started_(std::chrono::steady_clock::now()),
        limit_(limit),
        context_(kept != nullptr ? g_main_context_ref(kept) : g_main_context_new()),
        cancellable_(g_cancellable_new()) {
    g_main_context_push_thread_default(context_);
    while (g_main_context_iteration(context_, FALSE)) {
    }
    watchdog_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_for(lock, limit, [this] { return finished_; })) g_cancellable_cancel(cancellable_);
    });
  }
  ~CallScope() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
    // Idle work the library queued for this call runs now, so it lets go of
    // what it holds.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);  // the kept one lives on in its owner
    g_object_unref(cancellable_);
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  GMainContext* context() const { return context_; }
  bool timed_out() const { return g_cancellable_is_cancelled(cancellable_); }
  // What is left of the limit, for calls that take a timeout of their own.
  int remaining_ms() const {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(limit_ - (std::chrono::steady_clock::now() - started_));
    return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(left.count(), INT_MAX)));
  }

 private:
  std::chrono::steady_clock::time_point started_;
  std::chrono::milliseconds limit_;
  GMainContext* context_;
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
  std::thread watchdog_;
};

std::string take_message(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown failure";
  if (error != nullptr) g_error_free(error);
  return text;
}

CalendarSourceFailure failure_of(const CallScope& scope, GError* error) {
  bool timed_out = scope.timed_out() || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  std::string text = take_message(error);
  return {timed_out ? "the calendar service did not answer in time" : text, timed_out};
}

bool access_denied(const GError* error) {
  if (error == nullptr) return false;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)) return true;
  // Some layers hand the remote error on as text only.
  return error->message != nullptr && std::string_view(error->message).find("AccessDenied") != std::string_view::npos;
}

// A registry for the call, or why there is none.
struct RegistryResult {
  ESourceRegistry* registry = nullptr;
  GError* error = nullptr;
};

// Whether the registry service answers the question a registry asks first
// (its objects), within the call's limit.
bool registry_answers(const CallScope& scope, GError** error) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, scope.cancellable(), error);
  if (bus == nullptr) return false;
  GVariant* objects = g_dbus_connection_call_sync(
      bus, SOURCES_SERVICE, SOURCES_PATH, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
      nullptr, G_DBUS_CALL_FLAGS_NONE, scope.remaining_ms(), scope.cancellable(), error);
  g_object_unref(bus);
  if (objects == nullptr) return false;
  g_variant_unref(objects);
  return true;
}

// The registry's own start-up waits on the service without a limit of its
// own and without the call's cancellable, so the service is first asked the
// same question with both: a service that does not answer in time is never
// handed to the registry.
RegistryResult open_registry(const CallScope& scope) {
  RegistryResult result;
  if (!registry_answers(scope, &result.error)) return result;
  result.registry = e_source_registry_new_sync(scope.cancellable(), &result.error);
  return result;
}

std::optional<std::string> text_or_none(const gchar* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> take_text(gchar* text) {
  if (text == nullptr) return std::nullopt;
  std::string out(text);
  g_free(text);
  return out;
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// An address as identities are compared: without "mailto:", lower-case.
std::string address_key(std::string_view value) {
  std::string text(value);
  if (text.size() >= 7 && g_ascii_strncasecmp(text.c_str(), "mailto:", 7) == 0) text.erase(0, 7);
  return ascii_lower(text);
}

// Every mail identity's address and aliases.
std::set<std::string> identity_addresses(ESourceRegistry* registry) {
  std::set<std::string> addresses;
  GList* identities = e_source_registry_list_sources(registry, E_SOURCE_EXTENSION_MAIL_IDENTITY);
  for (GList* item = identities; item != nullptr; item = item->next) {
    auto* extension = static_cast<ESourceMailIdentity*>(
        e_source_get_extension(E_SOURCE(item->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
    if (const gchar* address = e_source_mail_identity_get_address(extension); address != nullptr && *address) {
      addresses.insert(address_key(address));
    }
    if (GHashTable* aliases = e_source_mail_identity_get_aliases_as_hash_table(extension)) {
      GHashTableIter iter;
      gpointer key = nullptr;
      g_hash_table_iter_init(&iter, aliases);
      while (g_hash_table_iter_next(&iter, &key, nullptr)) {
        if (key != nullptr) addresses.insert(address_key(static_cast<const char*>(key)));
      }
      g_hash_table_unref(aliases);
    }
  }
  g_list_free_full(identities, g_object_unref);
  return addresses;
}

// The local time zone: TZ when set, else the zone /etc/localtime links to,
// else UTC. Floating and all-day times are read in it.
ICalTimezone* local_time_zone() {
  std::string name;
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    name = tz;
    if (name.front() == ':') name.erase(0, 1);
  } else {
    char target[PATH_MAX];
    ssize_t length = readlink("/etc/localtime", target, sizeof target - 1);
    if (length > 0) name.assign(target, static_cast<size_t>(length));
  }
  if (size_t at = name.find("zoneinfo/"); at != std::string::npos) name.erase(0, at + 9);
  ICalTimezone* zone = nullptr;
  if (!name.empty()) zone = i_cal_timezone_get_builtin_timezone(name.c_str());
  return zone != nullptr ? zone : i_cal_timezone_get_utc_timezone();
}

double seconds_of(ICalTime* time, ICalTimezone* fallback) {
  if (i_cal_time_is_utc(time)) return static_cast<double>(i_cal_time_as_timet(time));
  ICalTimezone* zone = i_cal_time_is_date(time) ? nullptr : i_cal_time_get_timezone(time);
  return static_cast<double>(i_cal_time_as_timet_with_zone(time, zone != nullptr ? zone : fallback));
}

ParticipantKind kind_of(ICalParameterCutype cutype) {
  switch (cutype) {
    case I_CAL_CUTYPE_NONE:  // no CUTYPE: an individual, as the format says
    case I_CAL_CUTYPE_INDIVIDUAL:
      return ParticipantKind::Person;
    case I_CAL_CUTYPE_ROOM:
      return ParticipantKind::Room;
    case I_CAL_CUTYPE_RESOURCE:
      return ParticipantKind::Resource;
    case I_CAL_CUTYPE_GROUP:
      return ParticipantKind::Group;
    default:
      return ParticipantKind::Unknown;
  }
}

struct InstanceReader {
  ICalTimezone* zone = nullptr;
  const std::set<std::string>* own = nullptr;
  std::vector<SourceEvent>* events = nullptr;
};

SourceParticipant participant(const gchar* value, ParticipantKind kind, const std::set<std::string>& own) {
  SourceParticipant out;
  out.url = text_or_none(value);
  out.kind = kind;
  out.is_current_user = value != nullptr && *value != '\0' && own.contains(address_key(value));
  return out;
}

gboolean read_instance(ICalComponent* icomp, ICalTime* start, ICalTime* end, gpointer data,
                       GCancellable* cancellable, GError**) {
  if (g_cancellable_is_cancelled(cancellable)) return FALSE;
  auto* reader = static_cast<InstanceReader*>(data);
  ECalComponent* comp = e_cal_component_new_from_icalcomponent(i_cal_component_clone(icomp));
  if (comp == nullptr) return TRUE;
  SourceEvent event;
  event.external_id = text_or_none(e_cal_component_get_uid(comp));
  if (start != nullptr) event.start_seconds = seconds_of(start, reader->zone);
  if (end != nullptr) event.end_seconds = seconds_of(end, reader->zone);

  GSList* attendees = e_cal_component_get_attendees(comp);
  for (GSList* item = attendees; item != nullptr; item = item->next) {
    auto* attendee = static_cast<ECalComponentAttendee*>(item->data);
    event.attendees.push_back(participant(e_cal_component_attendee_get_value(attendee),
                                          kind_of(e_cal_component_attendee_get_cutype(attendee)), *reader->own));
  }
  g_slist_free_full(attendees, e_cal_component_attendee_free);
  if (ECalComponentOrganizer* organizer = e_cal_component_get_organizer(comp)) {
    if (e_cal_component_organizer_get_value(organizer) != nullptr) {
      event.organizer =
          participant(e_cal_component_organizer_get_value(organizer), ParticipantKind::Person, *reader->own);
    }
    e_cal_component_organizer_free(organizer);
  }

  if (ECalComponentText* summary = e_cal_component_get_summary(comp)) {
    event.title = text_or_none(e_cal_component_text_get_value(summary));
    e_cal_component_text_free(summary);
  }
  event.location = take_text(e_cal_component_get_location(comp));
  event.url = take_text(e_cal_component_get_url(comp));
  GSList* descriptions = e_cal_component_get_descriptions(comp);
  for (GSList* item = descriptions; item != nullptr; item = item->next) {
    const gchar* text = e_cal_component_text_get_value(static_cast<ECalComponentText*>(item->data));
    if (text == nullptr) continue;
    event.notes = event.notes ? *event.notes + "\n" + text : std::string(text);
  }
  g_slist_free_full(descriptions, e_cal_component_text_free);

  if (ECalComponentDateTime* dtstart = e_cal_component_get_dtstart(comp)) {
    ICalTime* value = e_cal_component_datetime_get_value(dtstart);
    event.all_day = value != nullptr && i_cal_time_is_date(value);
    e_cal_component_datetime_free(dtstart);
  }
  event.cancelled = e_cal_component_get_status(comp) == I_CAL_STATUS_CANCELLED;
  g_object_unref(comp);
  reader->events->push_back(std::move(event));
  return TRUE;
}

}  // namespace

// What stays open between calls: the registry and the clients of the last
// read, on one main context that only calls run (one call at a time). The
// calendar factory closes a calendar when its last client goes, and opening
// it again costs far more than a read, so the clients of a read are kept for
// the next one. A client whose backend died, one the last read did not ask
// for, and everything after a failed or timed-out call are let go.
struct EdsCalendarSource::Kept {
  struct Client {
    EClient* client = nullptr;
    gulong died_handler = 0;
    bool died = false;
  };

  std::mutex mutex;  // held for the whole of every call that uses what is kept
  GMainContext* context = g_main_context_new();
  ESourceRegistry* registry = nullptr;
  std::map<std::string, std::unique_ptr<Client>> clients;

  static void backend_died(EClient*, gpointer data) { static_cast<Client*>(data)->died = true; }

  std::unique_ptr<Client> keep(EClient* client) {
    auto kept = std::make_unique<Client>();
    kept->client = client;
    kept->died_handler = g_signal_connect(client, "backend-died", G_CALLBACK(backend_died), kept.get());
    return kept;
  }
  static void release(std::unique_ptr<Client>& kept) {
    if (!kept || kept->client == nullptr) return;
    g_signal_handler_disconnect(kept->client, kept->died_handler);
    g_object_unref(kept->client);
    kept->client = nullptr;
  }
  void drop_all() {
    for (auto& [uid, client] : clients) release(client);
    clients.clear();
    if (registry != nullptr) g_object_unref(registry);
    registry = nullptr;
  }
  // The registry, opened when none is kept; null with the error otherwise.
  ESourceRegistry* ensure_registry(const CallScope& scope, GError** error) {
    if (registry != nullptr) return registry;
    RegistryResult opened = open_registry(scope);
    if (opened.registry == nullptr) {
      *error = opened.error;
      return nullptr;
    }
    registry = opened.registry;
    return registry;
  }
  ~Kept() {
    drop_all();
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_unref(context);
  }
};

EdsCalendarSource::EdsCalendarSource(std::chrono::milliseconds limit)
    : limit_(limit), kept_(std::make_unique<Kept>()) {}

EdsCalendarSource::~EdsCalendarSource() = default;

CalendarSourceResult<CalendarAccess> EdsCalendarSource::status() {
  CallScope scope(limit_);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, scope.cancellable(), &error);
  if (bus == nullptr) {
    if (scope.timed_out()) return std::unexpected(failure_of(scope, error));
    g_clear_error(&error);
    return CalendarAccess::Restricted;
  }
  // A service that is not installed would otherwise look like a registry
  // with no calendars: unless the service runs already, ask the bus to start
  // it, which fails when it is not installed.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", SOURCES_SERVICE), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, scope.remaining_ms(), scope.cancellable(), &error);
  gboolean running = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &running);
    g_variant_unref(reply);
    if (!running) {
      reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "StartServiceByName", g_variant_new("(su)", SOURCES_SERVICE, 0u),
                                          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, scope.remaining_ms(),
                                          scope.cancellable(), &error);
      if (reply != nullptr) g_variant_unref(reply);
    }
  }
  g_object_unref(bus);
  if (reply == nullptr) {
    if (scope.timed_out()) return std::unexpected(failure_of(scope, error));
    bool denied = access_denied(error);
    g_clear_error(&error);
    return denied ? CalendarAccess::Denied : CalendarAccess::Restricted;
  }
  GError* probe_error = nullptr;
  if (!registry_answers(scope, &probe_error)) {
    if (scope.timed_out() || g_error_matches(probe_error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
      return std::unexpected(failure_of(scope, probe_error));
    }
    bool denied = access_denied(probe_error);
    g_clear_error(&probe_error);
    return denied ? CalendarAccess::Denied : CalendarAccess::Restricted;
  }
  return CalendarAccess::Full;
}

std::expected<bool, AccessRequestFailure> EdsCalendarSource::request_access() {
  auto now = status();
  return now && *now == CalendarAccess::Full;
}

CalendarSourceResult<std::vector<SourceCalendar>> EdsCalendarSource::calendars() {
  std::lock_guard lock(kept_->mutex);
  CallScope scope(limit_, kept_->context);
  GError* error = nullptr;
  ESourceRegistry* registry = kept_->ensure_registry(scope, &error);
  if (registry == nullptr) return std::unexpected(failure_of(scope, error));
  std::vector<SourceCalendar> out;
  GList* sources = e_source_registry_list_sources(registry, E_SOURCE_EXTENSION_CALENDAR);
  for (GList* item = sources; item != nullptr; item = item->next) {
    ESource* source = E_SOURCE(item->data);
    SourceCalendar calendar;
    calendar.id = text_or_none(e_source_get_uid(source));
    calendar.title = text_or_none(e_source_get_display_name(source));
    if (const gchar* parent_uid = e_source_get_parent(source); parent_uid != nullptr && *parent_uid) {
      if (ESource* parent = e_source_registry_ref_source(registry, parent_uid)) {
        const gchar* name = e_source_get_display_name(parent);
        if (name != nullptr && *name) calendar.account = std::string(name);
        g_object_unref(parent);
      }
    }
    out.push_back(std::move(calendar));
  }
  g_list_free_full(sources, g_object_unref);
  return out;
}

namespace {

// The clients of one read, connected at once: each connection waits on the
// calendar factory (and on its backend opening the calendar), so they wait
// together. Answers run on the call's own main context.
struct Connecting {
  int pending = 0;
  std::vector<EClient*> clients;  // in the order of the ids; null when that one failed
  GError* first_error = nullptr;
};

struct ConnectSlot {
  Connecting* all;
  size_t index;
};

void connected(GObject*, GAsyncResult* result, gpointer data) {
  auto* slot = static_cast<ConnectSlot*>(data);
  GError* error = nullptr;
  EClient* client = e_cal_client_connect_finish(result, &error);
  slot->all->clients[slot->index] = client;
  if (client == nullptr) {
    if (slot->all->first_error == nullptr) {
      slot->all->first_error = error;
    } else {
      g_clear_error(&error);
    }
  }
  --slot->all->pending;
  delete slot;
}

}  // namespace

CalendarSourceResult<std::vector<SourceEvent>> EdsCalendarSource::events(const std::vector<std::string>& calendar_ids,
                                                                         int64_t since, int64_t to) {
  std::lock_guard lock(kept_->mutex);
  CallScope scope(limit_, kept_->context);
  GError* error = nullptr;
  ESourceRegistry* registry = kept_->ensure_registry(scope, &error);
  if (registry == nullptr) return std::unexpected(failure_of(scope, error));
  const std::set<std::string> identities = identity_addresses(registry);
  ICalTimezone* zone = local_time_zone();

  // The kept client of each calendar, or a connection started for it.
  std::map<std::string, std::unique_ptr<Kept::Client>> previous = std::move(kept_->clients);
  kept_->clients.clear();
  Connecting connecting;
  std::vector<std::string> order;  // the calendars read, in the order asked
  std::vector<std::string> connecting_uids;
  for (const std::string& id : calendar_ids) {
    if (std::find(order.begin(), order.end(), id) != order.end()) continue;
    ESource* source = e_source_registry_ref_source(registry, id.c_str());
    if (source == nullptr) continue;
    if (e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR)) {
      order.push_back(id);
      auto found = previous.find(id);
      if (found != previous.end() && found->second && !found->second->died) {
        kept_->clients[id] = std::move(found->second);
      } else {
        connecting.clients.push_back(nullptr);
        connecting_uids.push_back(id);
        ++connecting.pending;
        // A wait of (guint32)-1 answers as soon as the backend is opened; a
        // wait of 0 never answers and a finite one always waits its full time.
        e_cal_client_connect(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1), scope.cancellable(),
                             connected, new ConnectSlot{&connecting, connecting.clients.size() - 1});
      }
    }
    g_object_unref(source);
  }
  for (auto& [uid, client] : previous) Kept::release(client);
  // Every connection answers, at the latest when the watchdog cancels them.
  while (connecting.pending > 0) g_main_context_iteration(scope.context(), TRUE);
  for (size_t i = 0; i < connecting.clients.size(); ++i) {
    if (connecting.clients[i] != nullptr) kept_->clients[connecting_uids[i]] = kept_->keep(connecting.clients[i]);
  }

  std::vector<SourceEvent> events;
  std::optional<CalendarSourceFailure> failure;
  if (connecting.first_error != nullptr) failure = failure_of(scope, connecting.first_error);
  for (const std::string& uid : order) {
    auto kept = kept_->clients.find(uid);
    if (kept == kept_->clients.end() || failure) continue;
    EClient* client = kept->second->client;
    e_cal_client_set_default_timezone(E_CAL_CLIENT(client), zone);
    std::set<std::string> own = identities;
    gchar* calendar_email = nullptr;
    if (e_client_get_backend_property_sync(client, E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &calendar_email,
                                           scope.cancellable(), nullptr) &&
        calendar_email != nullptr) {
      gchar** parts = g_strsplit(calendar_email, ",", -1);
      for (gchar** part = parts; *part != nullptr; ++part) {
        std::string address = address_key(g_strstrip(*part));
        if (!address.empty()) own.insert(address);
      }
      g_strfreev(parts);
    }
    g_free(calendar_email);
    InstanceReader reader{zone, &own, &events};
    e_cal_client_generate_instances_sync(E_CAL_CLIENT(client), static_cast<time_t>(since), static_cast<time_t>(to),
                                         scope.cancellable(), read_instance, &reader);
    if (scope.timed_out()) failure = CalendarSourceFailure{"the calendar service did not answer in time", true};
  }
  if (failure) {
    kept_->drop_all();
    return std::unexpected(*failure);
  }
  return events;
}

}  // namespace orrimel::calendar_module

extern "C" __attribute__((visibility("default"))) orrimel::CalendarSource* orrimel_calendar_module_source(
    long long limit_ms) {
  return new orrimel::calendar_module::EdsCalendarSource(std::chrono::milliseconds(limit_ms));
}
