// The built-in sample set: invented labels, clients and sessions with notes.
// Every person, address, telephone number, e-mail address, fee and note in
// it is made up.
#include "records/sample.h"

namespace orrimel {

// Holds the whole sample set as one raw string literal, which the view points into without copying
// and which lives as long as the program. Sessions name their clients by "key" and their labels by
// "name", so renaming either means changing each use: the joint sessions of "tobias" and "helena"
// carry the session label "Couples", while those clients carry the contact label "Couples work".
// Being raw, the literal keeps \n in notes as two characters for the JSON parser to decode, and
// the text must never contain the closing delimiter. The header's extern declaration gives this
// namespace-scope const external linkage, so its include must stay.
const std::string_view SAMPLE_JSON = R"json({
 "about": "Invented clients, sessions and notes for trying the application. Every person, address, telephone number, e-mail address, fee and note here is made up.",
 "labels": [
  {
   "name": "Current client",
   "applies_to": "contact"
  },
  {
   "name": "Past client",
   "applies_to": "contact"
  },
  {
   "name": "Waiting list",
   "applies_to": "contact"
  },
  {
   "name": "Couples work",
   "applies_to": "contact"
  },
  {
   "name": "Reduced fee",
   "applies_to": "contact"
  },
  {
   "name": "Assessment",
   "applies_to": "session"
  },
  {
   "name": "Couples",
   "applies_to": "session"
  },
  {
   "name": "Online",
   "applies_to": "session"
  },
  {
   "name": "Ending",
   "applies_to": "session"
  },
  {
   "name": "Risk reviewed",
   "applies_to": "session"
  }
 ],
 "clients": [
  {
   "key": "adrian",
   "fields": {
    "title": "Mr",
    "first_name": "Adrian",
    "last_name": "Fennimore",
    "pronouns": "he/him",
    "date_of_birth": "1971-04-12",
    "mobile": "07700 900100",
    "other_phone": "01632 960100",
    "address_1": "3 Quillon Road",
    "address_2": "Upper Brackley",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR1 1AB",
    "country": "United Kingdom",
    "gp_name": "Dr Imogen Slate",
    "gp_address": "Hollinsby Health Centre, 2 Market Cross, Hollinsby WR1 2AB",
    "medical_notes": "No current medication. Mild asthma, well controlled.",
    "anything_else": "Prefers morning appointments before work. Would like a short written summary of agreed goals every few months.",
    "default_fee": "60 (reduced rate)"
   },
   "emails": [
    "adrian.fennimore@example.com"
   ],
   "emergency": [
    {
     "name": "Nora Fennimore",
     "relationship": "sister",
     "phone": "07700 900600"
    },
    {
     "name": "Agnes Moreby",
     "relationship": "son",
     "phone": "01632 960700"
    }
   ],
   "channels": [
    "sms",
    "phone"
   ],
   "labels": [
    "Current client",
    "Reduced fee"
   ],
   "consents_on": "2025-09-15",
   "in_bin": false
  },
  {
   "key": "tobias",
   "fields": {
    "title": "Mr",
    "first_name": "Tobias",
    "last_name": "Quarrie",
    "pronouns": "he/him",
    "date_of_birth": "1968-11-03",
    "mobile": "07700 900107",
    "other_phone": "01632 960111",
    "address_1": "7 Marram Lane",
    "address_2": "Cotton End",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR2 2QT",
    "country": "United Kingdom",
    "gp_name": "Dr Marcus Oyelaran",
    "gp_address": "Riverside Surgery, 14 Weir Lane, Hollinsby WR2 5CD",
    "medical_notes": "Takes a low dose of sertraline prescribed by the GP. Reviews it with the GP every six months.",
    "anything_else": "Works shifts at the hospital, so the session day sometimes moves. Happy to be texted about changes at short notice.",
    "default_fee": "95 for couples work"
   },
   "emails": [
    "tobias.quarrie@example.com",
    "tobias1989@example.org"
   ],
   "emergency": [
    {
     "name": "Helena Quarrie",
     "relationship": "wife",
     "phone": "07700 900114"
    }
   ],
   "channels": [
    "sms",
    "phone"
   ],
   "labels": [
    "Current client",
    "Couples work"
   ],
   "consents_on": "2025-10-05",
   "in_bin": false
  },
  {
   "key": "helena",
   "fields": {
    "title": "Mrs",
    "first_name": "Helena",
    "last_name": "Quarrie",
    "pronouns": "she/her",
    "date_of_birth": "1970-02-27",
    "mobile": "07700 900114",
    "other_phone": "01632 960122",
    "address_1": "11 Tenterfield Close",
    "address_2": "Mill Green",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR3 3LX",
    "country": "United Kingdom",
    "gp_name": "Dr Henrietta Vale",
    "gp_address": "The Beeches Practice, 71 Station Road, Hollinsby WR3 8EF",
    "medical_notes": "Type 2 diabetes, managed with diet. Sometimes tired in late afternoon sessions.",
    "anything_else": "Has two teenage children at home and would rather not receive post about therapy. E-mail is fine for invoices.",
    "default_fee": "95 for couples work"
   },
   "emails": [
    "helena.quarrie@example.com"
   ],
   "emergency": [
    {
     "name": "Tobias Quarrie",
     "relationship": "husband",
     "phone": "07700 900107"
    }
   ],
   "channels": [
    "sms",
    "phone"
   ],
   "labels": [
    "Current client",
    "Couples work"
   ],
   "consents_on": "2025-10-05",
   "in_bin": false
  },
  {
   "key": "desmond",
   "fields": {
    "title": "Mr",
    "first_name": "Desmond",
    "last_name": "Achterberg",
    "pronouns": "he/him",
    "date_of_birth": "1975-07-19",
    "mobile": "07700 900121",
    "other_phone": "01632 960133",
    "address_1": "15 Ashgrove Terrace",
    "address_2": "Old Town",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR4 4HN",
    "country": "United Kingdom",
    "gp_name": "Dr Imogen Slate",
    "gp_address": "Hollinsby Health Centre, 2 Market Cross, Hollinsby WR1 2AB",
    "medical_notes": "Occasional migraines; may need to end a session early if one starts.",
    "anything_else": "Travels for work about once a month; sessions then happen online. Finds it helpful to start with a brief check-in.",
    "default_fee": "90 for joint sessions"
   },
   "emails": [
    "desmond.achterberg@example.com"
   ],
   "emergency": [
    {
     "name": "Priya Achterberg",
     "relationship": "wife",
     "phone": "07700 900128"
    }
   ],
   "channels": [
    "sms",
    "phone"
   ],
   "labels": [
    "Current client",
    "Couples work"
   ],
   "consents_on": "2025-11-21",
   "in_bin": false
  },
  {
   "key": "priya",
   "fields": {
    "title": "Mrs",
    "first_name": "Priya",
    "last_name": "Achterberg",
    "pronouns": "she/her",
    "date_of_birth": "1977-09-08",
    "mobile": "07700 900128",
    "other_phone": "01632 960144",
    "address_1": "19 Pollard Way",
    "address_2": "Saltmarsh",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR1 5PZ",
    "country": "United Kingdom",
    "gp_name": "Dr Marcus Oyelaran",
    "gp_address": "Riverside Surgery, 14 Weir Lane, Hollinsby WR2 5CD",
    "medical_notes": "No known conditions. Sleeps poorly during busy periods at work.",
    "anything_else": "Came after a recommendation from a friend. Wants to understand recurring arguments rather than just stop them.",
    "default_fee": "90 for joint sessions"
   },
   "emails": [
    "priya.achterberg@example.com",
    "priya1986@example.org"
   ],
   "emergency": [
    {
     "name": "Desmond Achterberg",
     "relationship": "husband",
     "phone": "07700 900121"
    }
   ],
   "channels": [
    "sms",
    "whatsapp"
   ],
   "labels": [
    "Current client",
    "Couples work"
   ],
   "consents_on": "2025-11-21",
   "in_bin": false
  },
  {
   "key": "callum",
   "fields": {
    "title": "Mr",
    "first_name": "Callum",
    "last_name": "Ravensworth",
    "pronouns": "he/him",
    "date_of_birth": "1979-01-30",
    "mobile": "07700 900135",
    "other_phone": "01632 960155",
    "address_1": "23 Kestrel Rise",
    "address_2": "Upper Brackley",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR2 6DW",
    "country": "United Kingdom",
    "gp_name": "Dr Henrietta Vale",
    "gp_address": "The Beeches Practice, 71 Station Road, Hollinsby WR3 8EF",
    "medical_notes": "No current medication. Mild asthma, well controlled.",
    "anything_else": "Finds the first minutes of a session hard; likes a glass of water and a moment before starting. Parks on the side road.",
    "default_fee": "60 (reduced rate)"
   },
   "emails": [
    "callum.ravensworth@example.com"
   ],
   "emergency": [
    {
     "name": "Elspeth Ravensworth",
     "relationship": "best friend",
     "phone": "07700 900665"
    },
    {
     "name": "Rupert Castell",
     "relationship": "sister",
     "phone": "01632 960785"
    }
   ],
   "channels": [
    "sms",
    "phone"
   ],
   "labels": [
    "Current client",
    "Reduced fee"
   ],
   "consents_on": "2025-12-19",
   "in_bin": false
  },
  {
   "key": "owain",
   "fields": {
    "title": "Mr",
    "first_name": "Owain",
    "last_name": "Threlkeld",
    "pronouns": "he/him",
    "date_of_birth": "1965-06-14",
    "mobile": "07700 900142",
    "other_phone": "01632 960166",
    "address_1": "27 Brindle Street",
    "address_2": "Cotton End",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR3 7AB",
    "country": "United Kingdom",
    "gp_name": "Dr Imogen Slate",
    "gp_address": "Hollinsby Health Centre, 2 Market Cross, Hollinsby WR1 2AB",
    "medical_notes": "Takes a low dose of sertraline prescribed by the GP. Reviews it with the GP every six months.",
    "anything_else": "Recently retired from teaching and is adjusting to the change of routine. Interested in reading suggestions between sessions.",
    "default_fee": "95 for couples work"
   },
   "emails": [
    "owain.threlkeld@example.com"
   ],
   "emergency": [
    {
     "name": "Maud Threlkeld",
     "relationship": "wife",
     "phone": "07700 900149"
    }
   ],
   "channels": [
    "sms",
    "whatsapp"
   ],
   "labels": [
    "Current client",
    "Couples work"
   ],
   "consents_on": "2026-01-07",
   "in_bin": false
  },
  {
   "key": "maud",
   "fields": {
    "title": "Mrs",
    "first_name": "Maud",
    "last_name": "Threlkeld",
    "pronouns": "she/her",
    "date_of_birth": "1966-12-01",
    "mobile": "07700 900149",
    "other_phone": "01632 960177",
    "address_1": "31 Larchmere Avenue",
    "address_2": "Mill Green",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR4 8QT",
    "country": "United Kingdom",
    "gp_name": "Dr Marcus Oyelaran",
    "gp_address": "Riverside Surgery, 14 Weir Lane, Hollinsby WR2 5CD",
    "medical_notes": "Type 2 diabetes, managed with diet. Sometimes tired in late afternoon sessions.",
    "anything_else": "Asked that messages never mention the practice by name. Voicemail on the mobile is private and may be used.",
    "default_fee": "95 for couples work"
   },
   "emails": [
    "maud.threlkeld@example.com"
   ],
   "emergency": [
    {
     "name": "Owain Threlkeld",
     "relationship": "husband",
     "phone": "07700 900142"
    }
   ],
   "channels": [
    "phone",
    "whatsapp"
   ],
   "labels": [
    "Current client",
    "Couples work",
    "Reduced fee"
   ],
   "consents_on": "2026-01-07",
   "in_bin": false
  },
  {
   "key": "lionel",
   "fields": {
    "title": "Mr",
    "first_name": "Lionel",
    "last_name": "Marchbank",
    "pronouns": "he/him",
    "date_of_birth": "1962-03-22",
    "mobile": "07700 900156",
    "other_phone": "01632 960188",
    "address_1": "35 Osier Walk",
    "address_2": "Old Town",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR1 9LX",
    "country": "United Kingdom",
    "gp_name": "Dr Henrietta Vale",
    "gp_address": "The Beeches Practice, 71 Station Road, Hollinsby WR3 8EF",
    "medical_notes": "Occasional migraines; may need to end a session early if one starts.",
    "anything_else": "Would like to work on confidence at work after a difficult year. Prefers a quiet room and no music in the waiting area.",
    "default_fee": "90 for joint sessions"
   },
   "emails": [
    "lionel.marchbank@example.com"
   ],
   "emergency": [
    {
     "name": "Juno Okonkwo-Hale",
     "relationship": "wife",
     "phone": "07700 900163"
    },
    {
     "name": "Agnes Moreby",
     "relationship": "son",
     "phone": "01632 960836"
    }
   ],
   "channels": [
    "sms",
    "facetime_imessage"
   ],
   "labels": [
    "Current client",
    "Couples work"
   ],
   "consents_on": "2026-02-23",
   "in_bin": false
  },
  {
   "key": "juno",
   "fields": {
    "title": "Ms",
    "first_name": "Juno",
    "last_name": "Okonkwo-Hale",
    "pronouns": "she/her",
    "date_of_birth": "1973-05-05",
    "mobile": "07700 900163",
    "other_phone": "01632 960199",
    "address_1": "39 Saltings Row",
    "address_2": "Saltmarsh",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR2 1HN",
    "country": "United Kingdom",
    "gp_name": "Dr Imogen Slate",
    "gp_address": "Hollinsby Health Centre, 2 Market Cross, Hollinsby WR1 2AB",
    "medical_notes": "No known conditions. Sleeps poorly during busy periods at work.",
    "anything_else": "Prefers morning appointments before work. Would like a short written summary of agreed goals every few months.",
    "default_fee": "90 for joint sessions"
   },
   "emails": [
    "juno.okonkwohale@example.com",
    "juno1981@example.org"
   ],
   "emergency": [
    {
     "name": "Lionel Marchbank",
     "relationship": "partner",
     "phone": "07700 900156"
    }
   ],
   "channels": [
    "phone",
    "whatsapp"
   ],
   "labels": [
    "Current client",
    "Couples work",
    "Reduced fee"
   ],
   "consents_on": "2026-02-23",
   "in_bin": false
  },
  {
   "key": "ferris",
   "fields": {
    "title": "Mr",
    "first_name": "Ferris",
    "last_name": "Dalgliesh",
    "pronouns": "he/him",
    "date_of_birth": "1981-08-16",
    "mobile": "07700 900170",
    "other_phone": "01632 960210",
    "address_1": "43 Chandler's Yard",
    "address_2": "Upper Brackley",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR3 2PZ",
    "country": "United Kingdom",
    "gp_name": "Dr Marcus Oyelaran",
    "gp_address": "Riverside Surgery, 14 Weir Lane, Hollinsby WR2 5CD",
    "medical_notes": "- **Medication:** propranolol as needed before presentations\n- **Allergies:** penicillin\n- Sees the practice nurse for blood pressure checks",
    "anything_else": "Works shifts at the hospital, so the session day sometimes moves. Happy to be texted about changes at short notice.",
    "default_fee": "60 (reduced rate)"
   },
   "emails": [
    "ferris.dalgliesh@example.com"
   ],
   "emergency": [
    {
     "name": "Hugo Dalgliesh",
     "relationship": "mother",
     "phone": "07700 900730"
    }
   ],
   "channels": [
    "sms",
    "facetime_imessage"
   ],
   "labels": [
    "Current client",
    "Reduced fee",
    "Waiting list"
   ],
   "consents_on": "2026-03-24",
   "in_bin": false
  },
  {
   "key": "gideon",
   "fields": {
    "title": "Mr",
    "first_name": "Gideon",
    "last_name": "Pemberley",
    "pronouns": "he/him",
    "date_of_birth": "1974-10-09",
    "mobile": "07700 900177",
    "other_phone": "01632 960221",
    "address_1": "47 Fallowfield Drive",
    "address_2": "Cotton End",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR4 3DW",
    "country": "United Kingdom",
    "gp_name": "Dr Henrietta Vale",
    "gp_address": "The Beeches Practice, 71 Station Road, Hollinsby WR3 8EF",
    "medical_notes": "Takes a low dose of sertraline prescribed by the GP. Reviews it with the GP every six months.",
    "anything_else": "Has two teenage children at home and would rather not receive post about therapy. E-mail is fine for invoices.",
    "default_fee": "95 for couples work"
   },
   "emails": [
    "gideon.pemberley@example.com"
   ],
   "emergency": [
    {
     "name": "Rosalind Pemberley",
     "relationship": "wife",
     "phone": "07700 900184"
    }
   ],
   "channels": [
    "phone",
    "whatsapp"
   ],
   "labels": [
    "Current client",
    "Couples work"
   ],
   "consents_on": "2026-04-11",
   "in_bin": false
  },
  {
   "key": "rosalind",
   "fields": {
    "title": "Mrs",
    "first_name": "Rosalind",
    "last_name": "Pemberley",
    "pronouns": "she/her",
    "date_of_birth": "1976-04-18",
    "mobile": "07700 900184",
    "other_phone": "01632 960232",
    "address_1": "51 Heronsgate",
    "address_2": "Mill Green",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR1 4AB",
    "country": "United Kingdom",
    "gp_name": "Dr Imogen Slate",
    "gp_address": "Hollinsby Health Centre, 2 Market Cross, Hollinsby WR1 2AB",
    "medical_notes": "Type 2 diabetes, managed with diet. Sometimes tired in late afternoon sessions.",
    "anything_else": "Travels for work about once a month; sessions then happen online. Finds it helpful to start with a brief check-in.",
    "default_fee": "95 for couples work"
   },
   "emails": [
    "rosalind.pemberley@example.com"
   ],
   "emergency": [
    {
     "name": "Gideon Pemberley",
     "relationship": "husband",
     "phone": "07700 900177"
    }
   ],
   "channels": [
    "sms",
    "facetime_imessage"
   ],
   "labels": [
    "Current client",
    "Couples work"
   ],
   "consents_on": "2026-04-11",
   "in_bin": false
  },
  {
   "key": "bartholomew",
   "fields": {
    "title": "Mr",
    "first_name": "Bartholomew",
    "last_name": "Inchcape",
    "pronouns": "he/him",
    "date_of_birth": "1969-02-11",
    "mobile": "07700 900191",
    "other_phone": "01632 960243",
    "address_1": "55 Wickham Crescent",
    "address_2": "Old Town",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR2 5QT",
    "country": "United Kingdom",
    "gp_name": "Dr Marcus Oyelaran",
    "gp_address": "Riverside Surgery, 14 Weir Lane, Hollinsby WR2 5CD",
    "medical_notes": "Occasional migraines; may need to end a session early if one starts.",
    "anything_else": "Came after a recommendation from a friend. Wants to understand recurring arguments rather than just stop them.",
    "default_fee": "90 for joint sessions"
   },
   "emails": [
    "bartholomew.inchcape@example.com"
   ],
   "emergency": [
    {
     "name": "Clemency Inchcape",
     "relationship": "wife",
     "phone": "07700 900198"
    },
    {
     "name": "Rupert Castell",
     "relationship": "sister",
     "phone": "01632 960921"
    }
   ],
   "channels": [
    "phone",
    "whatsapp"
   ],
   "labels": [
    "Current client",
    "Couples work"
   ],
   "consents_on": "2026-05-28",
   "in_bin": false
  },
  {
   "key": "clemency",
   "fields": {
    "title": "Mrs",
    "first_name": "Clemency",
    "last_name": "Inchcape",
    "pronouns": "she/her",
    "date_of_birth": "1972-07-23",
    "mobile": "07700 900198",
    "other_phone": "01632 960254",
    "address_1": "59 Quillon Road",
    "address_2": "Saltmarsh",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR3 6LX",
    "country": "United Kingdom",
    "gp_name": "Dr Henrietta Vale",
    "gp_address": "The Beeches Practice, 71 Station Road, Hollinsby WR3 8EF",
    "medical_notes": "No known conditions. Sleeps poorly during busy periods at work.",
    "anything_else": "Finds the first minutes of a session hard; likes a glass of water and a moment before starting. Parks on the side road.",
    "default_fee": "90 for joint sessions"
   },
   "emails": [
    "clemency.inchcape@example.com"
   ],
   "emergency": [
    {
     "name": "Bartholomew Inchcape",
     "relationship": "husband",
     "phone": "07700 900191"
    }
   ],
   "channels": [
    "sms",
    "facetime_imessage"
   ],
   "labels": [
    "Current client",
    "Couples work"
   ],
   "consents_on": "2026-05-28",
   "in_bin": false
  },
  {
   "key": "isidore",
   "fields": {
    "title": "Mr",
    "first_name": "Isidore",
    "last_name": "Vantongeren",
    "pronouns": "he/him",
    "date_of_birth": "1980-12-29",
    "mobile": "07700 900205",
    "other_phone": "01632 960265",
    "address_1": "63 Marram Lane",
    "address_2": "Upper Brackley",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR4 7HN",
    "country": "United Kingdom",
    "gp_name": "Dr Imogen Slate",
    "gp_address": "Hollinsby Health Centre, 2 Market Cross, Hollinsby WR1 2AB",
    "medical_notes": "No current medication. Mild asthma, well controlled.",
    "anything_else": "Recently retired from teaching and is adjusting to the change of routine. Interested in reading suggestions between sessions.",
    "default_fee": "80"
   },
   "emails": [
    "isidore.vantongeren@example.com",
    "isidore1975@example.org"
   ],
   "emergency": [
    {
     "name": "Marian Vantongeren",
     "relationship": "friend",
     "phone": "07700 900795"
    }
   ],
   "channels": [
    "phone",
    "whatsapp"
   ],
   "labels": [
    "Current client"
   ],
   "consents_on": "2026-06-27",
   "in_bin": true
  },
  {
   "key": "rafferty",
   "fields": {
    "title": "Mr",
    "first_name": "Rafferty",
    "last_name": "Ollerenshaw",
    "pronouns": "he/him",
    "date_of_birth": "1964-09-17",
    "mobile": "07700 900212",
    "other_phone": "01632 960276",
    "address_1": "67 Tenterfield Close",
    "address_2": "Cotton End",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR1 8PZ",
    "country": "United Kingdom",
    "gp_name": "Dr Marcus Oyelaran",
    "gp_address": "Riverside Surgery, 14 Weir Lane, Hollinsby WR2 5CD",
    "medical_notes": "Takes a low dose of sertraline prescribed by the GP. Reviews it with the GP every six months.",
    "anything_else": "Asked that messages never mention the practice by name. Voicemail on the mobile is private and may be used.",
    "default_fee": "95 for couples work"
   },
   "emails": [
    "rafferty.ollerenshaw@example.com"
   ],
   "emergency": [
    {
     "name": "Winifred Ollerenshaw",
     "relationship": "wife",
     "phone": "07700 900219"
    }
   ],
   "channels": [
    "sms",
    "facetime_imessage"
   ],
   "labels": [
    "Past client"
   ],
   "consents_on": "2026-07-14",
   "in_bin": false
  },
  {
   "key": "winifred",
   "fields": {
    "title": "Mrs",
    "first_name": "Winifred",
    "last_name": "Ollerenshaw",
    "pronouns": "she/her",
    "date_of_birth": "1967-01-06",
    "mobile": "07700 900219",
    "other_phone": "01632 960287",
    "address_1": "71 Ashgrove Terrace",
    "address_2": "Mill Green",
    "city": "Hollinsby",
    "county": "Wrenshire",
    "postcode": "WR2 9DW",
    "country": "United Kingdom",
    "gp_name": "Dr Henrietta Vale",
    "gp_address": "The Beeches Practice, 71 Station Road, Hollinsby WR3 8EF",
    "medical_notes": "Type 2 diabetes, managed with diet. Sometimes tired in late afternoon sessions.",
    "anything_else": "Would like to work on confidence at work after a difficult year. Prefers a quiet room and no music in the waiting area.",
    "default_fee": "95 for couples work"
   },
   "emails": [
    "winifred.ollerenshaw@example.com"
   ],
   "emergency": [
    {
     "name": "Rafferty Ollerenshaw",
     "relationship": "husband",
     "phone": "07700 900212"
    }
   ],
   "channels": [
    "phone",
    "whatsapp",
    "facetime_imessage"
   ],
   "labels": [
    "Past client"
   ],
   "consents_on": "2026-07-14",
   "in_bin": false
  }
 ],
 "sessions": [
  {
   "with": [
    "adrian"
   ],
   "starts_at": "2026-07-06T09:00:00Z",
   "minutes": 90,
   "attendance": "attended",
   "labels": [
    "Assessment",
    "Online"
   ],
   "note": "# First appointment\n\nAdrian was referred by their GP and wanted to understand a low mood that has lasted since the spring. We went through the contract and the privacy notice, and what happens if a session is missed. The session was online; we checked that the room at home is private.\n\n**Background:** works full time, good support from family, no previous therapy.\n\n**Plan:** weekly sessions for eight weeks, then a review.",
   "in_bin": false
  },
  {
   "with": [
    "adrian"
   ],
   "starts_at": "2026-07-13T15:30:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [
    "Online",
    "Risk reviewed"
   ],
   "note": "Adrian mentioned passing thoughts of not wanting to be here during a bad week. We talked it through carefully.\n\n**Risk reviewed:** no plan or intent; protective factors are the children and a close friend. Safety plan updated and a copy given. GP details checked.",
   "in_bin": false
  },
  {
   "with": [
    "adrian"
   ],
   "starts_at": "2026-07-20T10:00:00Z",
   "minutes": 50,
   "attendance": "cancelled",
   "labels": [],
   "note": "Adrian cancelled by text the evening before: a child was ill. No fee this time, as agreed in the contract. Rebooked for the following week.",
   "in_bin": false
  },
  {
   "with": [
    "adrian"
   ],
   "starts_at": "2026-07-27T16:00:00Z",
   "minutes": 50,
   "attendance": "cancelled",
   "labels": [],
   "note": "Adrian cancelled by text the evening before: a child was ill. No fee this time, as agreed in the contract. Rebooked for the following week.",
   "in_bin": false
  },
  {
   "with": [
    "adrian"
   ],
   "starts_at": "2026-12-09T11:30:00Z",
   "minutes": 50,
   "attendance": null,
   "labels": [],
   "note": "Booked for Adrian. To follow up on the plan agreed last time and on the change of job.",
   "in_bin": false
  },
  {
   "with": [
    "tobias"
   ],
   "starts_at": "2026-01-12T17:00:00Z",
   "minutes": 90,
   "attendance": "attended",
   "labels": [
    "Assessment"
   ],
   "note": "# First appointment\n\nTobias was referred by their GP and wanted to understand a low mood that has lasted since the spring. We went through the contract and the privacy notice, and what happens if a session is missed.\n\n**Background:** works full time, good support from family, no previous therapy.\n\n**Plan:** weekly sessions for eight weeks, then a review.",
   "in_bin": false
  },
  {
   "with": [
    "tobias",
    "helena"
   ],
   "starts_at": "2026-01-19T13:00:00Z",
   "minutes": 75,
   "attendance": "attended",
   "labels": [
    "Couples",
    "Online"
   ],
   "note": "Tobias and Helena together. The main theme was different ideas about money. We met online as they were both working from home. Tobias spoke first and Helena listened without interrupting, which is new. Helena then said it felt like the same argument as last year.\n\n1. Each to name one thing they appreciated this week\n2. Ten minutes a day without phones\n3. Review at the next joint session",
   "in_bin": false
  },
  {
   "with": [
    "tobias",
    "helena"
   ],
   "starts_at": "2026-02-02T18:30:00Z",
   "minutes": 75,
   "attendance": "attended",
   "labels": [
    "Assessment",
    "Couples"
   ],
   "note": "# First joint appointment\n\nTobias and Helena have been together for many years and want help with arguments that escalate quickly. Both agreed to the contract and to the way joint and individual sessions will work.\n\n- **Hopes:** fewer arguments, more time together\n- **Worries:** that talking will make things worse",
   "in_bin": false
  },
  {
   "with": [
    "tobias",
    "helena"
   ],
   "starts_at": "2026-02-16T14:00:00Z",
   "minutes": 75,
   "attendance": "attended",
   "labels": [
    "Couples"
   ],
   "note": "## Joint session\n\nTobias and Helena together. The main theme was different ideas about money. Tension early on; it eased once each of them had said what they were afraid the other would think.\n\n1. Each to name one thing they appreciated this week\n2. Ten minutes a day without phones\n3. Review at the next joint session",
   "in_bin": false
  },
  {
   "with": [
    "helena"
   ],
   "starts_at": "2026-01-15T09:00:00Z",
   "minutes": 90,
   "attendance": "attended",
   "labels": [
    "Assessment"
   ],
   "note": "# First appointment\n\nHelena was referred by their GP and wanted to understand a low mood that has lasted since the spring. We went through the contract and the privacy notice, and what happens if a session is missed.\n\n**Background:** works full time, good support from family, no previous therapy.\n\n**Plan:** weekly sessions for eight weeks, then a review.",
   "in_bin": false
  },
  {
   "with": [
    "desmond"
   ],
   "starts_at": "2025-09-22T15:30:00Z",
   "minutes": 90,
   "attendance": "attended",
   "labels": [
    "Assessment"
   ],
   "note": "# First appointment\n\nDesmond was referred by their GP and wanted to understand a low mood that has lasted since the spring. We went through the contract and the privacy notice, and what happens if a session is missed.\n\n**Background:** works full time, good support from family, no previous therapy.\n\n**Plan:** weekly sessions for eight weeks, then a review.",
   "in_bin": false
  },
  {
   "with": [
    "desmond"
   ],
   "starts_at": "2025-09-29T10:00:00Z",
   "minutes": 50,
   "attendance": "cancelled",
   "labels": [],
   "note": "Desmond cancelled by text the evening before: a child was ill. No fee this time, as agreed in the contract. Rebooked for the following week.",
   "in_bin": false
  },
  {
   "with": [
    "desmond",
    "priya"
   ],
   "starts_at": "2025-10-06T16:00:00Z",
   "minutes": 75,
   "attendance": "attended",
   "labels": [
    "Couples",
    "Online"
   ],
   "note": "## Joint session\n\nDesmond and Priya together. The main theme was trust after a broken promise. We met online as they were both working from home. Desmond spoke first and Priya listened without interrupting, which is new. Priya then said it felt like the same argument as last year.\n\n1. Each to name one thing they appreciated this week\n2. Ten minutes a day without phones\n3. Review at the next joint session",
   "in_bin": false
  },
  {
   "with": [
    "desmond",
    "priya"
   ],
   "starts_at": "2025-10-20T11:30:00Z",
   "minutes": 75,
   "attendance": "attended",
   "labels": [
    "Assessment",
    "Couples"
   ],
   "note": "# First joint appointment\n\nDesmond and Priya have been together for many years and want help with arguments that escalate quickly. Both agreed to the contract and to the way joint and individual sessions will work.\n\n- **Hopes:** fewer arguments, more time together\n- **Worries:** that talking will make things worse",
   "in_bin": false
  },
  {
   "with": [
    "desmond",
    "priya"
   ],
   "starts_at": "2025-11-03T17:00:00Z",
   "minutes": 75,
   "attendance": "attended",
   "labels": [
    "Couples"
   ],
   "note": "Desmond and Priya together. The main theme was the in-laws at Christmas. Desmond spoke first and Priya listened without interrupting, which is new. Priya then said it felt like the same argument as last year.\n\n1. Each to name one thing they appreciated this week\n2. Ten minutes a day without phones\n3. Review at the next joint session",
   "in_bin": false
  },
  {
   "with": [
    "priya"
   ],
   "starts_at": "2025-09-25T13:00:00Z",
   "minutes": 75,
   "attendance": "attended",
   "labels": [
    "Assessment"
   ],
   "note": "# First appointment\n\nPriya was referred by their GP and wanted to understand a low mood that has lasted since the spring. We went through the contract and the privacy notice, and what happens if a session is missed.\n\n**Background:** works full time, good support from family, no previous therapy.\n\n**Plan:** weekly sessions for eight weeks, then a review.",
   "in_bin": false
  },
  {
   "with": [
    "callum"
   ],
   "starts_at": "2025-10-06T18:30:00Z",
   "minutes": 75,
   "attendance": "attended",
   "labels": [
    "Assessment"
   ],
   "note": "# First appointment\n\nCallum was referred by their GP and wanted to understand a low mood that has lasted since the spring. We went through the contract and the privacy notice, and what happens if a session is missed.\n\n**Background:** works full time, good support from family, no previous therapy.\n\n**Plan:** weekly sessions for eight weeks, then a review.",
   "in_bin": false
  },
  {
   "with": [
    "callum"
   ],
   "starts_at": "2025-10-13T14:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [
    "Risk reviewed"
   ],
   "note": "Callum mentioned passing thoughts of not wanting to be here during a bad week. We talked it through carefully.\n\n**Risk reviewed:** no plan or intent; protective factors are the children and a close friend. Safety plan updated and a copy given. GP details checked.",
   "in_bin": false
  },
  {
   "with": [
    "callum"
   ],
   "starts_at": "2025-10-20T10:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [
    "Online"
   ],
   "note": "Online session. Callum joined from home and the connection held well. We talked about loneliness since the children left home. Callum was quieter today and took a while to settle; the second half was more open.\n\n**Agreed:**\n\n- keep the short diary going\n- try one small change before next time",
   "in_bin": false
  },
  {
   "with": [
    "callum"
   ],
   "starts_at": "2025-10-20T09:45:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [],
   "note": "Booked twice by mistake for Callum on the same morning. This entry can go; the session itself is the one at ten.",
   "in_bin": true
  },
  {
   "with": [
    "callum"
   ],
   "starts_at": "2025-10-27T10:30:00Z",
   "minutes": 50,
   "attendance": "did_not_attend",
   "labels": [],
   "note": "Callum did not attend and did not answer a call ten minutes after the start. Left a short voicemail and sent an e-mail offering the next slot. Fee for the missed session applies.",
   "in_bin": false
  },
  {
   "with": [
    "callum"
   ],
   "starts_at": "2025-11-03T16:00:00Z",
   "minutes": 50,
   "attendance": "did_not_attend",
   "labels": [],
   "note": "Callum did not attend and did not answer a call ten minutes after the start. Left a short voicemail and sent an e-mail offering the next slot. Fee for the missed session applies.",
   "in_bin": false
  },
  {
   "with": [
    "owain"
   ],
   "starts_at": "2026-03-02T11:00:00Z",
   "minutes": 75,
   "attendance": "attended",
   "labels": [
    "Assessment"
   ],
   "note": "# First appointment\n\nOwain was referred by their GP and wanted to understand a low mood that has lasted since the spring. We went through the contract and the privacy notice, and what happens if a session is missed.\n\n**Background:** works full time, good support from family, no previous therapy.\n\n**Plan:** weekly sessions for eight weeks, then a review.",
   "in_bin": false
  },
  {
   "with": [
    "owain",
    "maud"
   ],
   "starts_at": "2026-03-09T17:30:00Z",
   "minutes": 75,
   "attendance": "attended",
   "labels": [
    "Couples",
    "Online"
   ],
   "note": "## Joint session\n\nOwain and Maud together. The main theme was plans for a holiday that keep falling through. We met online as they were both working from home. Owain spoke first and Maud listened without interrupting, which is new. Maud then said it felt like the same argument as last year.\n\n1. Each to name one thing they appreciated this week\n2. Ten minutes a day without phones\n3. Review at the next joint session",
   "in_bin": false
  },
  {
   "with": [
    "owain",
    "maud"
   ],
   "starts_at": "2026-03-23T13:00:00Z",
   "minutes": 75,
   "attendance": "attended",
   "labels": [
    "Assessment",
    "Couples"
   ],
   "note": "# First joint appointment\n\nOwain and Maud have been together for many years and want help with arguments that escalate quickly. Both agreed to the contract and to the way joint and individual sessions will work.\n\n- **Hopes:** fewer arguments, more time together\n- **Worries:** that talking will make things worse",
   "in_bin": false
  },
  {
   "with": [
    "maud"
   ],
   "starts_at": "2026-03-05T18:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [
    "Assessment"
   ],
   "note": "# First appointment\n\nMaud was referred by their GP and wanted to understand a low mood that has lasted since the spring. We went through the contract and the privacy notice, and what happens if a session is missed.\n\n**Background:** works full time, good support from family, no previous therapy.\n\n**Plan:** weekly sessions for eight weeks, then a review.",
   "in_bin": false
  },
  {
   "with": [
    "maud"
   ],
   "starts_at": "2026-03-15T14:30:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [
    "Online"
   ],
   "note": "Online session. Maud joined from home and the connection held well. We talked about sleep and the early waking. Much of the hour was about what Maud expects of themselves, and where those expectations came from. No change to the plan.",
   "in_bin": false
  },
  {
   "with": [
    "lionel"
   ],
   "starts_at": "2026-04-13T09:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [
    "Assessment"
   ],
   "note": "# First appointment\n\nLionel was referred by their GP and wanted to understand a low mood that has lasted since the spring. We went through the contract and the privacy notice, and what happens if a session is missed.\n\n**Background:** works full time, good support from family, no previous therapy.\n\n**Plan:** weekly sessions for eight weeks, then a review.",
   "in_bin": false
  },
  {
   "with": [
    "lionel",
    "juno"
   ],
   "starts_at": "2026-04-20T15:00:00Z",
   "minutes": 75,
   "attendance": "attended",
   "labels": [
    "Couples"
   ],
   "note": "Lionel and Juno together. The main theme was trust after a broken promise. Juno wanted to start with something that went well: a calm evening on Sunday. Lionel agreed and added a worry about the coming month.\n\n1. Each to name one thing they appreciated this week\n2. Ten minutes a day without phones\n3. Review at the next joint session",
   "in_bin": false
  },
  {
   "with": [
    "lionel",
    "juno"
   ],
   "starts_at": "2026-05-04T10:30:00Z",
   "minutes": 90,
   "attendance": "attended",
   "labels": [
    "Couples",
    "Online"
   ],
   "note": "Lionel and Juno together. The main theme was how each of them asks for support. We met online as they were both working from home. Juno wanted to start with something that went well: a calm evening on Sunday. Lionel agreed and added a worry about the coming month.",
   "in_bin": false
  },
  {
   "with": [
    "juno"
   ],
   "starts_at": "2026-04-16T16:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [
    "Online"
   ],
   "note": "Online session. Juno joined from home and the connection held well. We talked about feeling flat at weekends. We traced the last two occasions in detail. Juno noticed the same tight feeling in the chest both times. Next time: look at the diary together.",
   "in_bin": false
  },
  {
   "with": [
    "juno"
   ],
   "starts_at": "2026-04-26T11:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [
    "Online"
   ],
   "note": "Online session. Juno joined from home and the connection held well. We talked about loneliness since the children left home. Juno was quieter today and took a while to settle; the second half was more open. We agreed to come back to this next week.",
   "in_bin": false
  },
  {
   "with": [
    "ferris"
   ],
   "starts_at": "2026-09-14T17:30:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [
    "Online"
   ],
   "note": "Online session. Ferris joined from home and the connection held well. We talked about anger that comes on quickly in traffic. Ferris described a week that was busier than usual and said the breathing exercise had helped twice.\n\n**Agreed:**\n\n- keep the short diary going\n- try one small change before next time",
   "in_bin": false
  },
  {
   "with": [
    "ferris"
   ],
   "starts_at": "2026-09-21T13:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [
    "Online"
   ],
   "note": "Online session. Ferris joined from home and the connection held well. We talked about the anniversary of a bereavement. Much of the hour was about what Ferris expects of themselves, and where those expectations came from. No change to the plan.",
   "in_bin": false
  },
  {
   "with": [
    "ferris"
   ],
   "starts_at": "2026-09-28T18:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [],
   "note": "Ferris came in wanting to talk about boundaries with an elderly parent. We traced the last two occasions in detail. Ferris noticed the same tight feeling in the chest both times.\n\n**Agreed:**\n\n- keep the short diary going\n- try one small change before next time",
   "in_bin": false
  },
  {
   "with": [
    "ferris"
   ],
   "starts_at": "2026-10-05T14:30:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [],
   "note": "Ferris came in wanting to talk about a friendship that has cooled. We traced the last two occasions in detail. Ferris noticed the same tight feeling in the chest both times. No change to the plan.",
   "in_bin": false
  },
  {
   "with": [
    "gideon"
   ],
   "starts_at": "2025-12-01T09:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [],
   "note": "Gideon came in wanting to talk about money worries after a change of job. Much of the hour was about what Gideon expects of themselves, and where those expectations came from.\n\n**Agreed:**\n\n- keep the short diary going\n- try one small change before next time",
   "in_bin": false
  },
  {
   "with": [
    "gideon"
   ],
   "starts_at": "2025-12-08T15:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [],
   "note": "Gideon came in wanting to talk about money worries after a change of job. Much of the hour was about what Gideon expects of themselves, and where those expectations came from. We agreed to come back to this next week.",
   "in_bin": false
  },
  {
   "with": [
    "gideon",
    "rosalind"
   ],
   "starts_at": "2025-12-15T10:30:00Z",
   "minutes": 90,
   "attendance": "attended",
   "labels": [
    "Couples"
   ],
   "note": "## Joint session\n\nGideon and Rosalind together. The main theme was trust after a broken promise. Gideon spoke first and Rosalind listened without interrupting, which is new. Rosalind then said it felt like the same argument as last year.",
   "in_bin": false
  },
  {
   "with": [
    "gideon",
    "rosalind"
   ],
   "starts_at": "2025-12-29T16:00:00Z",
   "minutes": 90,
   "attendance": "attended",
   "labels": [
    "Couples"
   ],
   "note": "Gideon and Rosalind together. The main theme was how arguments start in the evening. Rosalind wanted to start with something that went well: a calm evening on Sunday. Gideon agreed and added a worry about the coming month.\n\n1. Each to name one thing they appreciated this week\n2. Ten minutes a day without phones\n3. Review at the next joint session",
   "in_bin": false
  },
  {
   "with": [
    "rosalind"
   ],
   "starts_at": "2025-12-04T11:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [],
   "note": "Rosalind came in wanting to talk about the move to a smaller house. Rosalind described a week that was busier than usual and said the breathing exercise had helped twice. No change to the plan.",
   "in_bin": false
  },
  {
   "with": [
    "bartholomew"
   ],
   "starts_at": "2026-05-18T17:30:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [],
   "note": "Bartholomew came in wanting to talk about a difficult conversation with a line manager. Bartholomew was quieter today and took a while to settle; the second half was more open.\n\n**Agreed:**\n\n- keep the short diary going\n- try one small change before next time",
   "in_bin": false
  },
  {
   "with": [
    "bartholomew",
    "clemency"
   ],
   "starts_at": "2026-05-25T13:00:00Z",
   "minutes": 90,
   "attendance": "attended",
   "labels": [
    "Couples"
   ],
   "note": "## Joint session\n\nBartholomew and Clemency together. The main theme was who does what at home. Clemency wanted to start with something that went well: a calm evening on Sunday. Bartholomew agreed and added a worry about the coming month.\n\n1. Each to name one thing they appreciated this week\n2. Ten minutes a day without phones\n3. Review at the next joint session",
   "in_bin": false
  },
  {
   "with": [
    "bartholomew",
    "clemency"
   ],
   "starts_at": "2026-06-08T18:00:00Z",
   "minutes": 90,
   "attendance": "attended",
   "labels": [
    "Couples"
   ],
   "note": "Bartholomew and Clemency together. The main theme was time together without the children. Tension early on; it eased once each of them had said what they were afraid the other would think.\n\n1. Each to name one thing they appreciated this week\n2. Ten minutes a day without phones\n3. Review at the next joint session",
   "in_bin": false
  },
  {
   "with": [
    "clemency"
   ],
   "starts_at": "2026-05-21T14:30:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [],
   "note": "Clemency came in wanting to talk about boundaries with an elderly parent. We traced the last two occasions in detail. Clemency noticed the same tight feeling in the chest both times. We agreed to come back to this next week.",
   "in_bin": false
  },
  {
   "with": [
    "clemency"
   ],
   "starts_at": "2026-05-31T09:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [],
   "note": "Clemency came in wanting to talk about loneliness since the children left home. We traced the last two occasions in detail. Clemency noticed the same tight feeling in the chest both times.\n\n**Agreed:**\n\n- keep the short diary going\n- try one small change before next time",
   "in_bin": false
  },
  {
   "with": [
    "isidore"
   ],
   "starts_at": "2025-11-03T15:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [],
   "note": "Isidore came in wanting to talk about perfectionism at work. Isidore was quieter today and took a while to settle; the second half was more open.\n\n**Agreed:**\n\n- keep the short diary going\n- try one small change before next time",
   "in_bin": false
  },
  {
   "with": [
    "isidore"
   ],
   "starts_at": "2025-11-10T10:30:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [],
   "note": "Isidore came in wanting to talk about sleep and the early waking. We traced the last two occasions in detail. Isidore noticed the same tight feeling in the chest both times.\n\n**Agreed:**\n\n- keep the short diary going\n- try one small change before next time",
   "in_bin": false
  },
  {
   "with": [
    "isidore"
   ],
   "starts_at": "2025-11-17T16:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [],
   "note": "Isidore came in wanting to talk about the move to a smaller house. Isidore described a week that was busier than usual and said the breathing exercise had helped twice. We agreed to come back to this next week.",
   "in_bin": false
  },
  {
   "with": [
    "rafferty"
   ],
   "starts_at": "2025-09-29T11:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [
    "Ending"
   ],
   "note": "## Final session\n\nRafferty and I looked back over the work. **What helped most:** the joint sessions and the evening walks.\n\nRafferty knows they can get in touch again if things become difficult.",
   "in_bin": false
  },
  {
   "with": [
    "rafferty",
    "winifred"
   ],
   "starts_at": "2025-10-06T17:30:00Z",
   "minutes": 90,
   "attendance": "attended",
   "labels": [
    "Couples"
   ],
   "note": "## Joint session\n\nRafferty and Winifred together. The main theme was different ideas about money. Rafferty spoke first and Winifred listened without interrupting, which is new. Winifred then said it felt like the same argument as last year.\n\n1. Each to name one thing they appreciated this week\n2. Ten minutes a day without phones\n3. Review at the next joint session",
   "in_bin": false
  },
  {
   "with": [
    "rafferty",
    "winifred"
   ],
   "starts_at": "2025-10-20T13:00:00Z",
   "minutes": 90,
   "attendance": "attended",
   "labels": [],
   "note": "Rafferty and Winifred together. The main theme was time together without the children. Tension early on; it eased once each of them had said what they were afraid the other would think.",
   "in_bin": false
  },
  {
   "with": [
    "winifred"
   ],
   "starts_at": "2025-10-02T18:00:00Z",
   "minutes": 50,
   "attendance": "attended",
   "labels": [
    "Ending"
   ],
   "note": "## Final session\n\nWinifred and I looked back over the work. **What helped most:** the joint sessions and the evening walks.\n\nWinifred knows they can get in touch again if things become difficult.",
   "in_bin": false
  }
 ]
}
)json";

}  // namespace orrimel
