// Video-call links in the texts of a calendar event. Event texts are outside
// input (anyone can send an invitation), so a link counts, in every place,
// only when a real URL parser reads it as https with no user info and a
// host a browser would open as it stands; a backslash before the path is
// refused, since browsers read it as a slash and would open another host.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orrimel {

// The hosts of the known video-call services, lower-case, in a fixed order.
inline constexpr std::array<std::string_view, 15> video_call_domains = {
    "zoom.us",             // Zoom, main domain
    "zoom.com",            // Zoom, second domain
    "meet.google.com",     // Google Meet
    "teams.microsoft.com", // Microsoft Teams, work and school
    "teams.live.com",      // Microsoft Teams, personal
    "whereby.com",         // Whereby
    "facetime.apple.com",  // FaceTime links
    "meet.jit.si",         // Jitsi Meet, public service
    "webex.com",           // Webex
    "doxy.me",             // Doxy telehealth
    "vsee.com",            // VSee
    "gotomeet.me",         // GoTo Meeting, short links
    "gotomeeting.com",     // GoTo Meeting, meetings
    "chime.aws",           // Amazon Chime
    "join.skype.com",      // Skype
};

// The https links of a text in order of appearance, letter case as found:
// tokens cut at Unicode white space and at " ' ( ) , < >, kept when at least
// 9 bytes long and starting "https://" in any ASCII case, with trailing
// ! . : ; ? removed.
std::vector<std::string> https_links(std::string_view text);

// The host of an https link a browser would open as written: parsed as an
// absolute https URL with GUri, no user info, no backslash before the path,
// and a host (percent-decoded, ASCII letters lower-cased) that is a valid
// host name or IP address. None otherwise.
std::optional<std::string> https_link_host(std::string_view link);

// The host of a link when it is a call link: https_link_host's host, equal
// to a row of video_call_domains or ending with "." and a row. None
// otherwise.
std::optional<std::string> call_link_host(std::string_view link);

// The first call link of the location, then the URL text, then the notes;
// failing that, a location that is nothing but one https link (trimmed)
// that https_link_host reads.
std::optional<std::string> find_call_url(const std::optional<std::string>& location,
                                         const std::optional<std::string>& url_text,
                                         const std::optional<std::string>& notes);

}  // namespace orrimel
