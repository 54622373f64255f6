#!/usr/bin/env python3
"""A loopback HTTPS fake of the Microsoft identity platform (v2.0 authorize and token endpoints)
and of Microsoft Graph v1.0's calendar resources, written from Microsoft's public documentation.

What it models:
- /{tenant}/oauth2/v2.0/authorize: the browser's consent page. The first account of the tenant
  ("organizations" or "consumers") signs in; it answers with a 302 to the redirect URI carrying
  "code" and "state" (response_mode=query), or "error=access_denied" when the account's consent
  is "deny".
- /common/oauth2/v2.0/token: the authorization-code grant (PKCE S256 checked, the redirect URI
  must be the authorize request's, codes are single use) and the refresh-token grant, which
  issues a new refresh token each time (rotation; older ones stay valid, as Microsoft does not
  revoke them). A public client: a client_secret is refused.
- /v1.0/me, /v1.0/me/calendars (paged with @odata.nextLink), /v1.0/me/calendars/{id},
  .../calendarView (startDateTime/endDateTime required; instances only; paged; the
  Prefer: outlook.timezone header converts times, UTC otherwise), .../events (POST),
  .../events/{id} (GET, PATCH and DELETE with If-Match, 412 on an outdated version),
  .../events/{id}/accept|tentativelyAccept|decline (202; refused for the organizer's own event).
- Bearer tokens: 401 InvalidAuthenticationToken for unknown or expired ones; 429 TooManyRequests
  with Retry-After while a throttle is set.

Control endpoints for the tests under /_fake/ (never logged): GET state, POST set (merge into
the configuration: "page_size", "ignore_top", "endless_paging", "next_link_base",
"token_override", "rotate_refresh_tokens"; "conflict_next_write": an event id whose next PATCH or DELETE finds it changed
by someone else), update-event, add-events, expire-access-tokens, throttle, hold-token,
release-token.
Every other request is appended to the log, one JSON object a line.
"""
import base64
import datetime
import hashlib
import json
import secrets
import sys
import threading
import urllib.parse
import zoneinfo

import fake_https  # beside this script

WINDOWS_ZONES = {
    "UTC": "UTC",
    "W. Europe Standard Time": "Europe/Berlin",
    "Pacific Standard Time": "America/Los_Angeles",
    "Hawaiian Standard Time": "Pacific/Honolulu",
    "Eastern Standard Time": "America/New_York",
}

lock = threading.RLock()
release = threading.Event()


class State:
    def __init__(self, config):
        self.config = config
        self.codes = {}           # code -> {account, challenge, redirect_uri, client_id}
        self.access = {}          # access token -> account index
        self.refresh = {}         # refresh token -> account index
        self.issued_refresh = []  # every refresh token issued, in order
        self.throttle = None      # {"path_prefix", "count", "retry_after"}
        self.counter = 0
        for index, account in enumerate(config.get("accounts", [])):
            for token in account.get("refresh_tokens", []):
                self.refresh[token] = index
            for calendar in account.get("calendars", []):
                for event in calendar.setdefault("events", []):
                    self.prepare_event(event)

    def next_id(self, prefix):
        self.counter += 1
        return "%s%d" % (prefix, self.counter)

    def new_etag(self):
        return 'W/"%s"' % secrets.token_urlsafe(12)

    def prepare_event(self, event):
        event.setdefault("id", self.next_id("AAMkEvent"))
        event.setdefault("type", "singleInstance")
        event["@odata.etag"] = event.get("@odata.etag") or self.new_etag()

    def account(self, index):
        return self.config["accounts"][index]

    def calendar(self, account, calendar_id):
        for calendar in account.get("calendars", []):
            if calendar["id"] == calendar_id:
                return calendar
        return None


def parse_graph_time(value):
    """A Graph dateTimeTimeZone object as an aware datetime."""
    text = value.get("dateTime", "")[:19]
    zone = WINDOWS_ZONES.get(value.get("timeZone", "UTC"), "UTC")
    return datetime.datetime.fromisoformat(text).replace(tzinfo=zoneinfo.ZoneInfo(zone))


def parse_query_time(text):
    text = text.replace("Z", "+00:00")
    parsed = datetime.datetime.fromisoformat(text)
    if parsed.tzinfo is None:
        parsed = parsed.replace(tzinfo=datetime.timezone.utc)
    return parsed


def in_zone(value, windows_zone):
    if value.get("timeZone") == windows_zone:
        return value
    moment = parse_graph_time(value)
    zone = zoneinfo.ZoneInfo(WINDOWS_ZONES[windows_zone])
    return {"dateTime": moment.astimezone(zone).strftime("%Y-%m-%dT%H:%M:%S.0000000"), "timeZone": windows_zone}


def s256(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).decode("ascii").rstrip("=")


class Handler(fake_https.Handler):
    state = None

    # --- replies ----------------------------------------------------------------------------

    def reply(self, status, body=None, headers=()):
        payload = b""
        if body is not None:
            payload = (body if isinstance(body, str) else json.dumps(body)).encode("utf-8")
        self.send_response_only(status)
        for name, value in headers:
            self.send_header(name, value)
        if body is not None:
            self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if payload:
            self.wfile.write(payload)

    def graph_error(self, status, code, message, headers=()):
        self.reply(status, {"error": {"code": code, "message": message,
                                      "innerError": {"request-id": secrets.token_hex(8)}}}, headers)

    def token_error(self, status, error, description):
        self.reply(status, {"error": error, "error_description": description, "error_codes": [70000],
                            "trace_id": secrets.token_hex(8)})

    # --- dispatch -----------------------------------------------------------------------------

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        split = urllib.parse.urlsplit(self.path)
        if split.path.startswith("/_fake/"):
            return self.control(split.path[len("/_fake/"):], body)
        entry = {"method": self.command, "path": self.path,
                 "headers": [[k, v] for k, v in self.headers.items()],
                 "body": body.decode("utf-8", "replace")}
        with lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")
        segments = [urllib.parse.unquote(s) for s in split.path.split("/")[1:]]
        query = dict(urllib.parse.parse_qsl(split.query, keep_blank_values=True))
        if segments[1:] == ["oauth2", "v2.0", "authorize"] and self.command == "GET":
            return self.authorize(segments[0], query)
        if split.path == "/common/oauth2/v2.0/token" and self.command == "POST":
            return self.token(body)
        if segments and segments[0] == "v1.0":
            with lock:
                return self.graph(segments[1:], query, body)
        self.reply(404, {"error": "not_found"})

    # --- control --------------------------------------------------------------------------------

    def control(self, action, body):
        data = json.loads(body) if body else {}
        state = self.state
        with lock:
            if action == "state":
                return self.reply(200, {"config": state.config, "issued_refresh": state.issued_refresh,
                                        "refresh": state.refresh})
            if action == "set":
                state.config.update(data)
                return self.reply(200, {})
            if action == "update-event":
                account = state.account(data.get("account", 0))
                calendar = state.calendar(account, data["calendar"])
                for event in calendar["events"]:
                    if event["id"] == data["id"]:
                        event.update(data.get("changes", {}))
                        event["@odata.etag"] = state.new_etag()
                        return self.reply(200, event)
                return self.reply(404, {})
            if action == "add-events":
                account = state.account(data.get("account", 0))
                calendar = state.calendar(account, data["calendar"])
                for event in data["events"]:
                    state.prepare_event(event)
                    calendar["events"].append(event)
                return self.reply(200, {})
            if action == "expire-access-tokens":
                state.access.clear()
                return self.reply(200, {})
            if action == "throttle":
                state.throttle = data
                return self.reply(200, {})
            if action == "hold-token":
                release.clear()
                state.config["hold_token"] = True
                return self.reply(200, {})
            if action == "release-token":
                state.config["hold_token"] = False
                release.set()
                return self.reply(200, {})
        self.reply(404, {})

    # --- identity platform ------------------------------------------------------------------------

    def authorize(self, tenant, query):
        state = self.state
        config = state.config
        redirect = query.get("redirect_uri", "")
        if (query.get("client_id") != config.get("client_id") or query.get("response_type") != "code" or
                not redirect.startswith("http://localhost:") or query.get("code_challenge_method") != "S256" or
                not query.get("code_challenge") or "offline_access" not in query.get("scope", "").split(" ")):
            return self.reply(400, "<html>AADSTS900144: The request is not valid.</html>")
        with lock:
            index = next((i for i, a in enumerate(config.get("accounts", [])) if a.get("tenant") == tenant), None)
            if index is None:
                return self.reply(400, "<html>AADSTS50020: No account of this tenant.</html>")
            account = state.account(index)
            params = {"state": query.get("state", "")}
            if account.get("consent") == "deny":
                params.update({"error": "access_denied",
                               "error_description": "AADSTS65004: User declined to consent to access the app."})
            else:
                code = secrets.token_urlsafe(24)
                state.codes[code] = {"account": index, "challenge": query["code_challenge"],
                                     "redirect_uri": redirect, "client_id": query["client_id"],
                                     "scope": query.get("scope", "")}
                params = {"code": code, "state": query.get("state", "")}
        self.reply(302, None, [("Location", redirect + "?" + urllib.parse.urlencode(params))])

    def token(self, body):
        state = self.state
        if state.config.get("hold_token"):
            release.wait(60)
        form = dict(urllib.parse.parse_qsl(body.decode("ascii", "replace"), keep_blank_values=True))
        with lock:
            override = state.config.get("token_override")
            if override:
                return self.reply(override.get("status", 200), override.get("body", ""))
            if "x-www-form-urlencoded" not in (self.headers.get("Content-Type") or ""):
                return self.token_error(400, "invalid_request", "AADSTS900144: The request body must be a form.")
            if "client_secret" in form or "client_assertion" in form:
                return self.token_error(401, "invalid_client",
                                        "AADSTS700025: Client is public so neither 'client_assertion' nor "
                                        "'client_secret' should be presented.")
            if form.get("client_id") != state.config.get("client_id"):
                return self.token_error(400, "unauthorized_client", "AADSTS700016: Application not found.")
            scopes = form.get("scope", "").split(" ")
            if "offline_access" not in scopes:
                return self.token_error(400, "invalid_scope", "AADSTS70011: offline_access is required here.")
            grant = form.get("grant_type")
            if grant == "authorization_code":
                grant_info = state.codes.pop(form.get("code", ""), None)
                if (grant_info is None or grant_info["redirect_uri"] != form.get("redirect_uri") or
                        s256(form.get("code_verifier", "")) != grant_info["challenge"]):
                    return self.token_error(400, "invalid_grant", "AADSTS70008: The provided code is not valid.")
                index = grant_info["account"]
            elif grant == "refresh_token":
                index = state.refresh.get(form.get("refresh_token", ""))
                if index is None:
                    return self.token_error(400, "invalid_grant", "AADSTS70000: The refresh token is not valid.")
            else:
                return self.token_error(400, "unsupported_grant_type", "AADSTS70003: Unsupported grant type.")
            access = "at-" + secrets.token_urlsafe(16)
            state.access[access] = index
            reply = {"token_type": "Bearer", "scope": form.get("scope", ""), "expires_in": 3599,
                     "ext_expires_in": 3599, "access_token": access}
            if grant == "authorization_code" or state.config.get("rotate_refresh_tokens", True):
                refresh = "rt-" + secrets.token_urlsafe(16)
                state.refresh[refresh] = index
                state.issued_refresh.append(refresh)
                reply["refresh_token"] = refresh
        self.reply(200, reply)

    # --- Graph ----------------------------------------------------------------------------------

    def graph_base(self):
        return self.state.config.get("next_link_base") or "https://127.0.0.1:%d/v1.0/" % self.server.server_port

    def page(self, items, position, size, link):
        page = items[position:position + size]
        result = {"value": page}
        if position + size < len(items) or self.state.config.get("endless_paging"):
            result["@odata.nextLink"] = link(position + size)
        return result

    def page_size(self, query):
        """$top, or less when the configuration says so; more only with "ignore_top" (a server that
        does not keep to it)."""
        size = self.state.config.get("page_size", 100)
        if self.state.config.get("ignore_top"):
            return size
        return min(int(query.get("$top", "10")), size)

    def zone_preference(self):
        prefer = self.headers.get("Prefer") or ""
        for part in prefer.split(","):
            name, _, value = part.strip().partition("=")
            if name.strip() == "outlook.timezone":
                zone = value.strip().strip('"')
                if zone in WINDOWS_ZONES:
                    return zone
        return None

    def shown(self, event):
        """The event as Graph returns it: its times in the preferred zone, UTC without one."""
        shown = dict(event)  # only start and end are replaced, by new objects
        zone = self.zone_preference() or "UTC"
        for edge in ("start", "end"):
            if isinstance(shown.get(edge), dict):
                shown[edge] = in_zone(shown[edge], zone)
        return shown

    def graph(self, segments, query, body):
        state = self.state
        throttle = state.throttle
        if throttle and throttle.get("count", 0) > 0 and self.path.startswith(throttle.get("path_prefix", "/")):
            throttle["count"] -= 1
            return self.graph_error(429, "TooManyRequests", "Too many requests. Please try again later.",
                                    [("Retry-After", str(throttle.get("retry_after", 7)))])
        authorization = self.headers.get("Authorization") or ""
        token = authorization[len("Bearer "):] if authorization.startswith("Bearer ") else ""
        if token not in state.access:
            return self.graph_error(401, "InvalidAuthenticationToken", "Access token has expired or is not yet valid.")
        account = state.account(state.access[token])
        if segments and segments[0] == "me":
            return self.me(account, segments[1:], query, body)
        self.graph_error(400, "BadRequest", "Resource not found for the segment.")

    def selected(self, resource, query):
        fields = [f for f in query.get("$select", "").split(",") if f]
        return {k: v for k, v in resource.items() if not fields or k in fields or k == "id"}

    def me(self, account, rest, query, body):
        state = self.state
        if not rest:
            return self.reply(200, dict(self.selected(account["user"], query),
                                        **{"@odata.context": self.graph_base() + "$metadata#users/$entity"}))
        if rest[0] != "calendars":
            return self.graph_error(400, "BadRequest", "Unsupported segment.")
        calendars = account.get("calendars", [])
        if len(rest) == 1:
            size = self.page_size(query)
            position = int(query.get("$skip", "0"))
            listing = [{k: v for k, v in c.items() if k != "events"} for c in calendars]
            return self.reply(200, self.page(listing, position, size, lambda at: self.graph_base() +
                                             "me/calendars?$top=%s&$skip=%d" % (query.get("$top", "10"), at)))
        calendar = state.calendar(account, rest[1])
        if calendar is None:
            return self.graph_error(404, "ErrorItemNotFound", "The specified object was not found in the store.")
        if len(rest) == 2:
            return self.reply(200, self.selected({k: v for k, v in calendar.items() if k != "events"}, query))
        if rest[2] == "calendarView" and len(rest) == 3:
            return self.calendar_view(calendar, rest[1], query)
        if rest[2] == "events":
            return self.events(calendar, rest[3:], body)
        self.graph_error(400, "BadRequest", "Unsupported segment.")

    def calendar_view(self, calendar, calendar_id, query):
        if "startDateTime" not in query or "endDateTime" not in query:
            return self.graph_error(400, "ErrorInvalidParameter",
                                    "This request requires a time window specified by the query string "
                                    "parameters StartDateTime and EndDateTime.")
        start = parse_query_time(query["startDateTime"])
        end = parse_query_time(query["endDateTime"])
        instances = [self.shown(e) for e in calendar["events"]
                     if e.get("type") != "seriesMaster" and parse_graph_time(e["start"]) < end and
                     parse_graph_time(e["end"]) > start]
        instances.sort(key=lambda e: parse_graph_time(e["start"]))
        size = self.page_size(query)
        position = int(query.get("$skiptoken", "0"))
        keep = urllib.parse.urlencode({k: v for k, v in query.items() if k != "$skiptoken"}, safe="$:")
        base = self.graph_base() + "me/calendars/" + urllib.parse.quote(calendar_id, safe="") + "/calendarView?"
        self.reply(200, self.page(instances, position, size, lambda at: base + keep + "&$skiptoken=%d" % at))

    def events(self, calendar, rest, body):
        state = self.state
        writes = self.command in ("POST", "PATCH", "DELETE")
        if writes and not calendar.get("canEdit", False):
            return self.graph_error(403, "ErrorAccessDenied", "Access is denied. Check credentials and try again.")
        if not rest:
            if self.command != "POST":
                return self.graph_error(405, "ErrorInvalidRequest", "Method not allowed.")
            try:
                event = json.loads(body)
            except ValueError:
                return self.graph_error(400, "BadRequest", "Unable to read JSON request payload.")
            event["id"] = state.next_id("AAMkNew")
            event["type"] = "seriesMaster" if "recurrence" in event else "singleInstance"
            event["responseStatus"] = {"response": "organizer"}
            event["@odata.etag"] = state.new_etag()
            calendar["events"].append(event)
            return self.reply(201, event)
        event = next((e for e in calendar["events"] if e["id"] == rest[0]), None)
        if event is None:
            return self.graph_error(404, "ErrorItemNotFound", "The specified object was not found in the store.")
        if len(rest) == 2 and self.command == "POST" and rest[1] in ("accept", "tentativelyAccept", "decline"):
            try:
                json.loads(body)
            except ValueError:
                return self.graph_error(400, "BadRequest", "Unable to read JSON request payload.")
            if event.get("responseStatus", {}).get("response") == "organizer":
                return self.graph_error(400, "ErrorInvalidRequest",
                                        "Your request can't be completed. You can't respond to a meeting you "
                                        "organized.")
            words = {"accept": "accepted", "tentativelyAccept": "tentativelyAccepted", "decline": "declined"}
            event["responseStatus"] = {"response": words[rest[1]], "time": "2026-01-01T00:00:00Z"}
            event["@odata.etag"] = state.new_etag()
            return self.reply(202)
        if len(rest) != 1:
            return self.graph_error(400, "BadRequest", "Unsupported segment.")
        if self.command == "GET":
            return self.reply(200, self.shown(event))
        if self.command in ("PATCH", "DELETE") and state.config.get("conflict_next_write") == event["id"]:
            # Someone else changes the event just before this write arrives.
            state.config["conflict_next_write"] = None
            event["@odata.etag"] = state.new_etag()
        expected = self.headers.get("If-Match")
        if expected is not None and expected != event["@odata.etag"]:
            return self.graph_error(412, "ErrorIrresolvableConflict",
                                    "The change key passed in the request does not match the current change key.")
        if self.command == "PATCH":
            try:
                changes = json.loads(body)
            except ValueError:
                return self.graph_error(400, "BadRequest", "Unable to read JSON request payload.")
            event.update(changes)
            event["@odata.etag"] = state.new_etag()
            return self.reply(200, event)
        if self.command == "DELETE":
            calendar["events"] = [e for e in calendar["events"]
                                  if e["id"] != event["id"] and e.get("seriesMasterId") != event["id"]]
            return self.reply(204)
        self.graph_error(405, "ErrorInvalidRequest", "Method not allowed.")


def main():
    args = fake_https.arguments("--config")
    with open(args.config, encoding="utf-8") as f:
        Handler.state = State(json.load(f))
    fake_https.serve(Handler, args)


if __name__ == "__main__":
    sys.exit(main())
