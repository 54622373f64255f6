#!/usr/bin/env python3
"""A loopback HTTPS fake of Google's OAuth 2.0 endpoints and of the Calendar API v3.

Written from Google's public documentation: the OAuth 2.0 flow for installed applications
(authorization endpoint with PKCE, authorization-code and refresh-token grants at the token
endpoint, their error replies) and the Calendar API v3 (calendarList.list and .get, events.list
with singleEvents, timeMin, timeMax, maxResults and pageToken, events.get, insert, patch and
delete with If-Match, conferenceDataVersion, and the documented error bodies: 401 authError,
403 and 429 rate limits, 404 notFound, 410 deleted, 412 conditionNotMet).

Addresses, as the client builds them from its two bases:
  /o/oauth2/v2/auth        the authorization page a browser opens; answers with a redirect to the
                           loopback redirect_uri carrying the code (or error=access_denied)
  /token                   the token endpoint
  /calendar/v3/...         the Calendar API

The test drives it through /_fake/... (never logged):
  POST /_fake/state        replaces the whole state (see State below) and forgets issued tokens
  GET  /_fake/state        the state as it is now (events after the client's writes)
  POST /_fake/fault        {"method","path","status","body","headers","times","skip","stall"}:
                           the next matching requests (path without query, "*" for any method)
                           get that reply, after `stall` seconds when given
  POST /_fake/touch        {"calendar","event"}: someone else changes the event right after the
                           client's next read of it (its ETag changes)
  POST /_fake/expire       every access token issued so far stops working (HTTP 401)

State: {"clients": {client_id: secret}, "refresh_tokens": {token: account},
        "consent": {"account": email, "deny": false}, "page_size": n, "token_uses": n,
        "accounts": {email: {"calendars": [calendarList entry], "events": {calendar id: [event]}}}}
Events of a calendar are stored as the client would receive them. Recurring series are stored
as their master (with "recurrence", left out of singleEvents listings) and their instances
(with "recurringEventId"); the fake does not expand rules itself.

Every request other than the control ones is appended to the log, one JSON object a line.
"""
import base64
import hashlib
import json
import secrets
import sys
import threading
import time
import urllib.parse
from datetime import date, datetime, timedelta, timezone

import fake_https

_lock = threading.RLock()
API = "/calendar/v3/"
SCOPES = ("https://www.googleapis.com/auth/calendar.calendarlist.readonly",
          "https://www.googleapis.com/auth/calendar.events")


def api_error(code, reason, message, domain="global", **extra):
    error = {"domain": domain, "reason": reason, "message": message}
    error.update(extra)
    return code, {"error": {"errors": [error], "code": code, "message": message}}


UNAUTHENTICATED = api_error(401, "authError", "Invalid Credentials", locationType="header",
                            location="Authorization")
NOT_FOUND = api_error(404, "notFound", "Not Found")
DELETED = api_error(410, "deleted", "Resource has been deleted")
CONDITION_NOT_MET = api_error(412, "conditionNotMet", "Precondition Failed", locationType="header",
                              location="If-Match")


class Fake:
    def __init__(self):
        self.reset({})

    def reset(self, state):
        self.state = state
        self.state.setdefault("clients", {})
        self.state.setdefault("refresh_tokens", {})
        self.state.setdefault("accounts", {})
        self.state.setdefault("consent", {})
        self.codes = {}
        self.access = {}
        self.faults = []
        self.touches = []
        self.version = 1000

    def next_etag(self):
        self.version += 1
        return '"%d"' % self.version

    # --- OAuth ---------------------------------------------------------------------------

    def authorize(self, query):
        q = {k: v[-1] for k, v in urllib.parse.parse_qs(query, keep_blank_values=True).items()}
        redirect = q.get("redirect_uri", "")
        if q.get("client_id") not in self.state["clients"]:
            return 400, "text/plain", "Error 401: invalid_client", None
        parsed = urllib.parse.urlsplit(redirect)
        if parsed.scheme != "http" or parsed.hostname != "127.0.0.1" or not parsed.port:
            return 400, "text/plain", "Error 400: redirect_uri_mismatch", None
        scopes = q.get("scope", "").split(" ")
        if (q.get("response_type") != "code" or any(s not in scopes for s in SCOPES)
                or q.get("code_challenge_method") != "S256" or len(q.get("code_challenge", "")) != 43
                or not q.get("state")):
            return 400, "text/plain", "Error 400: invalid_request", None
        consent = self.state["consent"]
        if consent.get("deny"):
            params = {"error": "access_denied", "state": q["state"]}
        else:
            code = "4/" + secrets.token_urlsafe(24)
            self.codes[code] = {"client_id": q["client_id"], "redirect_uri": redirect,
                                "challenge": q["code_challenge"], "account": consent.get("account", "")}
            params = {"state": q["state"], "code": code, "scope": q["scope"]}
        location = redirect + "?" + urllib.parse.urlencode(params, quote_via=urllib.parse.quote)
        return 302, "text/html", "", location

    def token(self, headers, body):
        if headers.get("Content-Type", "") != "application/x-www-form-urlencoded":
            return 400, {"error": "invalid_request", "error_description": "Invalid content type."}
        form = {k: v[-1] for k, v in urllib.parse.parse_qs(body, keep_blank_values=True).items()}
        client = form.get("client_id", "")
        if client not in self.state["clients"]:
            return 401, {"error": "invalid_client", "error_description": "The OAuth client was not found."}
        if not form.get("client_secret"):
            return 400, {"error": "invalid_request", "error_description": "client_secret is missing."}
        if form["client_secret"] != self.state["clients"][client]:
            return 401, {"error": "invalid_client", "error_description": "Unauthorized"}
        grant = form.get("grant_type")
        if grant == "authorization_code":
            issued = self.codes.pop(form.get("code", ""), None)
            if issued is None or issued["client_id"] != client:
                return 400, {"error": "invalid_grant", "error_description": "Malformed auth code."}
            if form.get("redirect_uri") != issued["redirect_uri"]:
                return 400, {"error": "redirect_uri_mismatch", "error_description": "Bad Request"}
            digest = hashlib.sha256(form.get("code_verifier", "").encode("ascii")).digest()
            if base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii") != issued["challenge"]:
                return 400, {"error": "invalid_grant", "error_description": "Invalid code verifier."}
            refresh = "1//" + secrets.token_urlsafe(32)
            self.state["refresh_tokens"][refresh] = issued["account"]
            return 200, dict(self.issue(issued["account"]), refresh_token=refresh)
        if grant == "refresh_token":
            account = self.state["refresh_tokens"].get(form.get("refresh_token", ""))
            if account is None:
                return 400, {"error": "invalid_grant", "error_description": "Token has been expired or revoked."}
            return 200, self.issue(account)
        return 400, {"error": "unsupported_grant_type", "error_description": "Invalid grant_type."}

    def issue(self, account):
        token = "ya29." + secrets.token_urlsafe(32)
        self.access[token] = {"account": account, "uses": self.state.get("token_uses")}
        return {"access_token": token, "expires_in": 3599, "scope": " ".join(SCOPES), "token_type": "Bearer"}

    # --- Calendar API ----------------------------------------------------------------------

    def account_of(self, headers):
        auth = headers.get("Authorization", "")
        grant = self.access.get(auth[len("Bearer "):]) if auth.startswith("Bearer ") else None
        if grant is None:
            return None
        if grant["uses"] is not None:
            if grant["uses"] <= 0:
                return None
            grant["uses"] -= 1
        return self.state["accounts"].get(grant["account"])

    def api(self, method, path, query, headers, body):
        account = self.account_of(headers)
        if account is None:
            return UNAUTHENTICATED
        q = {k: v[-1] for k, v in urllib.parse.parse_qs(query, keep_blank_values=True).items()}
        parts = [urllib.parse.unquote(p) for p in path[len(API):].split("/")]
        if parts[:3] == ["users", "me", "calendarList"] and method == "GET":
            if len(parts) == 3:
                entries = [c for c in account["calendars"] if q.get("showHidden") == "true" or not c.get("hidden")]
                return self.page(entries, q, 250, 250, {"kind": "calendar#calendarList", "etag": '"list"'})
            entry = next((c for c in account["calendars"] if c["id"] == parts[3]), None)
            return (200, entry) if entry is not None and len(parts) == 4 else NOT_FOUND
        if len(parts) < 3 or parts[0] != "calendars" or parts[2] != "events":
            return NOT_FOUND
        calendar = next((c for c in account["calendars"] if c["id"] == parts[1]), None)
        if calendar is None:
            return NOT_FOUND
        events = account.setdefault("events", {}).setdefault(parts[1], [])
        if len(parts) == 3:
            if method == "GET":
                return self.list_events(calendar, events, q)
            if method == "POST":
                return self.insert(account, events, q, body)
            return api_error(405, "httpMethodNotAllowed", "Method Not Allowed")
        event = next((e for e in events if e["id"] == parts[3]), None)
        if event is None or len(parts) != 4:
            return NOT_FOUND
        if method == "GET":
            reply = self.public(event)
            for touch in list(self.touches):
                if touch["calendar"] == parts[1] and touch["event"] == parts[3]:
                    self.touches.remove(touch)
                    event["etag"] = self.next_etag()
                    event["summary"] = event.get("summary", "") + " (changed elsewhere)"
            return 200, reply
        if event.get("_deleted"):
            return DELETED
        if headers.get("If-Match") not in (None, event["etag"]):
            return CONDITION_NOT_MET
        if method == "PATCH":
            try:
                patch = json.loads(body)
            except ValueError:
                return api_error(400, "parseError", "Parse Error")
            if not isinstance(patch, dict):
                return api_error(400, "parseError", "Parse Error")
            event.update(patch)
            event["etag"] = self.next_etag()
            return 200, self.public(event)
        if method == "DELETE":
            for e in events:
                if e is event or e.get("recurringEventId") == event["id"]:
                    e["_deleted"] = True
                    e["status"] = "cancelled"
            return 204, None
        return api_error(405, "httpMethodNotAllowed", "Method Not Allowed")

    @staticmethod
    def public(event):
        return {k: v for k, v in event.items() if not k.startswith("_")}

    def page(self, entries, q, default_size, max_size, head):
        size = min(int(q.get("maxResults") or default_size), max_size, int(self.state.get("page_size") or max_size))
        offset = 0
        if q.get("pageToken"):
            token = q["pageToken"]
            if not token.startswith("p/") or not token.endswith("+="):
                return api_error(400, "invalid", "Invalid page token value.", location="pageToken",
                                 locationType="parameter")
            offset = int(token[2:-2])
        reply = dict(head, items=[self.public(e) for e in entries[offset:offset + size]])
        if offset + size < len(entries):
            # Page tokens carry characters that must be percent-encoded when sent back.
            reply["nextPageToken"] = "p/%d+=" % (offset + size)
        return 200, reply

    def list_events(self, calendar, events, q):
        if q.get("singleEvents") != "true":
            return api_error(400, "invalid", "This fake lists single events only.")
        try:
            low = parse_time(q["timeMin"])
            high = parse_time(q["timeMax"])
        except (KeyError, ValueError):
            return api_error(400, "invalid", "Bad Request", location="timeMin", locationType="parameter")
        if high <= low:
            return api_error(400, "timeRangeEmpty", "The specified time range is empty.", domain="calendar",
                             location="timeMax", locationType="parameter")
        chosen = [e for e in events if "recurrence" not in e and not e.get("_deleted") and overlaps(e, low, high)]
        head = {"kind": "calendar#events", "summary": calendar.get("summary", ""),
                "timeZone": calendar.get("timeZone", "UTC"), "etag": '"events"'}
        if "defaultReminders" in calendar:
            head["defaultReminders"] = calendar["defaultReminders"]
        return self.page(chosen, q, 250, 2500, head)

    def insert(self, account, events, q, body):
        try:
            event = json.loads(body)
        except ValueError:
            return api_error(400, "parseError", "Parse Error")
        if not isinstance(event, dict) or "start" not in event or "end" not in event:
            return api_error(400, "required", "Missing end time.")
        event["id"] = secrets.token_hex(13)
        event["etag"] = self.next_etag()
        event["status"] = "confirmed"
        event["htmlLink"] = "https://www.google.com/calendar/event?eid=" + event["id"]
        owner = next((email for email, a in self.state["accounts"].items() if a is account), "")
        event["organizer"] = {"email": owner, "self": True}
        request = event.pop("conferenceData", None)
        if request is not None and q.get("conferenceDataVersion") == "1":
            meeting = "abc-defg-hij"
            event["hangoutLink"] = "https://meet.google.com/" + meeting
            event["conferenceData"] = {
                "createRequest": dict(request.get("createRequest", {}), status={"statusCode": "success"}),
                "entryPoints": [{"entryPointType": "video", "uri": "https://meet.google.com/" + meeting,
                                 "label": "meet.google.com/" + meeting}],
                "conferenceSolution": {"key": {"type": "hangoutsMeet"}, "name": "Google Meet"},
                "conferenceId": meeting}
        events.append(event)
        return 200, self.public(event)

    def take_fault(self, method, path):
        for fault in self.faults:
            if fault.get("path") == path and fault.get("method", "*") in ("*", method):
                if fault.get("skip", 0) > 0:
                    fault["skip"] -= 1
                    return None
                fault["times"] = fault.get("times", 1) - 1
                if fault["times"] <= 0:
                    self.faults.remove(fault)
                return fault
        return None


def parse_time(text):
    return datetime.fromisoformat(text.replace("Z", "+00:00"))


def edge(value):
    if "dateTime" in value:
        return parse_time(value["dateTime"])
    day = date.fromisoformat(value["date"])
    return datetime(day.year, day.month, day.day, tzinfo=timezone.utc)


def overlaps(event, low, high):
    try:
        start, end = edge(event["start"]), edge(event["end"])
    except (KeyError, ValueError):
        return True  # malformed on purpose: always listed, for the client to judge
    if end <= start:
        end = start + timedelta(seconds=1)
    return end > low and start < high


FAKE = Fake()


class Handler(fake_https.Handler):
    def reply(self, status, payload=None, content_type="application/json; charset=UTF-8", headers=()):
        data = b""
        if payload is not None:
            data = payload.encode("utf-8") if isinstance(payload, str) else json.dumps(payload).encode("utf-8")
        self.send_response_only(status)
        for name, value in headers:
            self.send_header(name, value)
        if payload is not None or status != 204:
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD" and data:
            self.wfile.write(data)

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        path, _, query = self.path.partition("?")
        with _lock:
            if path.startswith("/_fake/"):
                return self.control(path, body)
            with open(self.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps({"method": self.command, "path": self.path,
                                      "headers": [[k, v] for k, v in self.headers.items()], "body": body}) + "\n")
            fault = FAKE.take_fault(self.command, path)
        if fault is not None and fault.get("stall"):
            time.sleep(fault["stall"])  # outside the lock: the fake goes on answering others
        with _lock:
            if fault is not None:
                return self.reply(fault.get("status", 500), fault.get("body", ""),
                                  headers=[tuple(h) for h in fault.get("headers", [])])
            if path == "/o/oauth2/v2/auth" and self.command == "GET":
                status, content_type, text, location = FAKE.authorize(query)
                return self.reply(status, text, content_type, [("Location", location)] if location else [])
            if path == "/token" and self.command == "POST":
                status, payload = FAKE.token(self.headers, body)
                return self.reply(status, payload, headers=[("Cache-Control", "no-store")])
            if path.startswith(API):
                status, payload = FAKE.api(self.command, path, query, self.headers, body)
                return self.reply(status, payload)
            return self.reply(*NOT_FOUND)

    def control(self, path, body):
        if path == "/_fake/state" and self.command == "POST":
            FAKE.reset(json.loads(body))
        elif path == "/_fake/state":
            return self.reply(200, FAKE.state)
        elif path == "/_fake/fault":
            FAKE.faults.append(json.loads(body))
        elif path == "/_fake/touch":
            FAKE.touches.append(json.loads(body))
        elif path == "/_fake/expire":
            FAKE.access.clear()
        else:
            return self.reply(404, {})
        return self.reply(200, {})



def main():
    args = fake_https.arguments("--state")
    with open(args.config, encoding="utf-8") as f:
        FAKE.reset(json.load(f))
    fake_https.serve(Handler, args)


if __name__ == "__main__":
    sys.exit(main())
