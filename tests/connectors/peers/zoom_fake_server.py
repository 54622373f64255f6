#!/usr/bin/env python3
"""A loopback HTTPS fake of Zoom's OAuth endpoints and of the meeting creation of its REST API.

It behaves as Zoom's public documentation describes a user-authorised public client (PKCE, no
client secret):

- GET /oauth/authorize?response_type=code&client_id&redirect_uri&code_challenge
  &code_challenge_method=S256&state: after the (scripted) consent, 302 to redirect_uri with
  "code" and "state", or with "error=access_denied" and "state" when consent is refused.
- POST /oauth/token (form body): grant_type=authorization_code with client_id, code,
  redirect_uri and code_verifier, whose S256 digest must match the challenge; or
  grant_type=refresh_token with client_id and refresh_token. A refresh token works once: each
  refresh returns a new one and the old one is dead. A client secret or an Authorization header
  is refused, as Zoom refuses them for public clients. Errors are {"reason", "error"} objects;
  the reason may name what was sent, as Zoom's do.
- POST /v2/users/me/meetings with "Authorization: Bearer <access token>" and a JSON body
  (topic, type, start_time, duration): 201 with the meeting (numeric id, join_url, start_url,
  password). A missing or unknown token gives 401 {"code":124,"message":"Invalid access token."};
  an invalid body gives 400 {"code":300,...}.

Configuration (JSON file): client_ids (registered public client ids), consent ("allow" or
"deny"), refresh_tokens ({token: client id} valid at start), omit_refresh_token (refresh replies
carry no new refresh token), join_url (the join link of created meetings), rate_limited (meeting
requests get 429 as when the daily limit is reached), overrides ({"METHOD /path": {status, body}}:
the reply after the request was checked and logged).

Every request is appended to the log, one JSON object a line, with the reply it got.
"""
import base64
import hashlib
import json
import re
import secrets
import ssl
import sys
import threading
import urllib.parse

import fake_https

_lock = threading.Lock()
REDIRECT = re.compile(r"^http://127\.0\.0\.1:[0-9]{1,5}/oauth2/callback$")
BASE64URL = re.compile(r"^[A-Za-z0-9_-]{43,128}$")
START_TIME = re.compile(r"^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$")


class State:
    config = {}
    codes = {}      # code -> {client_id, redirect_uri, challenge}
    refresh = {}    # refresh token -> client id
    access = set()  # live access tokens
    next_meeting = 85746065432


def token_text():
    # Zoom's tokens are JWTs: three base64url parts joined by dots.
    return "eyJ" + secrets.token_urlsafe(24) + "." + secrets.token_urlsafe(48) + "." + secrets.token_urlsafe(32)


def issue_tokens(client_id, with_refresh=True):
    access = token_text()
    State.access.add(access)
    reply = {"access_token": access, "token_type": "bearer", "expires_in": 3599,
             "scope": "meeting:write:meeting"}
    if with_refresh:
        refresh = token_text()
        State.refresh[refresh] = client_id
        reply["refresh_token"] = refresh
    return 200, reply


def oauth_error(status, error, reason):
    return status, {"reason": reason, "error": error}


def authorize(query):
    q = urllib.parse.parse_qs(query, keep_blank_values=True)
    one = {k: v[0] for k, v in q.items() if len(v) == 1}
    redirect = one.get("redirect_uri", "")
    if (one.get("response_type") != "code" or one.get("client_id") not in State.config.get("client_ids", [])
            or not REDIRECT.match(redirect) or one.get("code_challenge_method") != "S256"
            or not BASE64URL.match(one.get("code_challenge", "")) or not one.get("state")):
        return 400, {"reason": "Invalid request", "error": "invalid_request"}, []
    state = urllib.parse.quote(one["state"], safe="")
    if State.config.get("consent", "allow") != "allow":
        return 302, None, [["Location", redirect + "?error=access_denied&state=" + state]]
    code = secrets.token_urlsafe(24)
    State.codes[code] = {"client_id": one["client_id"], "redirect_uri": redirect,
                         "challenge": one["code_challenge"]}
    return 302, None, [["Location", redirect + "?code=" + code + "&state=" + state]]


def token(headers, body):
    if headers.get("Content-Type", "") != "application/x-www-form-urlencoded":
        return oauth_error(400, "invalid_request", "Unsupported content type")
    form = {k: v[0] for k, v in urllib.parse.parse_qs(body, keep_blank_values=True).items() if len(v) == 1}
    if headers.get("Authorization") or "client_secret" in form:
        return oauth_error(400, "invalid_client", "A public client sends no client secret")
    client_id = form.get("client_id", "")
    grant = form.get("grant_type")
    if grant == "authorization_code":
        code = form.get("code", "")
        grant_of = State.codes.pop(code, None)
        if grant_of is None or grant_of["client_id"] != client_id:
            return oauth_error(400, "invalid_request", "Invalid authorization code " + code)
        if form.get("redirect_uri") != grant_of["redirect_uri"]:
            return oauth_error(400, "invalid_request", "Redirect URI mismatch.")
        digest = hashlib.sha256(form.get("code_verifier", "").encode("ascii")).digest()
        if base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii") != grant_of["challenge"]:
            return oauth_error(400, "invalid_request", "Invalid code verifier.")
        return issue_tokens(client_id)
    if grant == "refresh_token":
        refresh = form.get("refresh_token", "")
        if State.refresh.get(refresh) != client_id or not client_id:
            return oauth_error(400, "invalid_request", "Invalid Token!")
        del State.refresh[refresh]
        return issue_tokens(client_id, not State.config.get("omit_refresh_token", False))
    return oauth_error(400, "unsupported_grant_type", "Unsupported grant type")


def create_meeting(headers, body):
    auth = headers.get("Authorization", "")
    if not auth.startswith("Bearer ") or auth[7:] not in State.access:
        return 401, {"code": 124, "message": "Invalid access token."}
    if State.config.get("rate_limited"):
        return 429, {"code": 429, "message": "You have exceeded the daily rate limit (100) of Meeting "
                                             "Create/Update API requests permitted for this particular user."}
    try:
        meeting = json.loads(body)
    except ValueError:
        return 400, {"code": 300, "message": "Request Body should be a valid JSON object."}
    if (headers.get("Content-Type") != "application/json" or not isinstance(meeting, dict)
            or not isinstance(meeting.get("topic"), str) or meeting.get("type") != 2
            or not START_TIME.match(str(meeting.get("start_time", "")))
            or not isinstance(meeting.get("duration"), int) or meeting["duration"] <= 0):
        return 400, {"code": 300, "message": "Validation Failed."}
    number = State.next_meeting
    State.next_meeting += 1
    password = secrets.token_hex(4)
    join = State.config.get("join_url", "https://us02web.zoom.us/j/%d?pwd=%s" % (number, password))
    return 201, {"uuid": secrets.token_urlsafe(16), "id": number, "host_id": "z8yAAAAA8bbbQ",
                 "topic": meeting["topic"], "type": 2, "status": "waiting",
                 "start_time": meeting["start_time"], "duration": meeting["duration"], "timezone": "UTC",
                 "created_at": meeting["start_time"], "password": password,
                 "start_url": "https://us02web.zoom.us/s/%d?zak=%s" % (number, token_text()),
                 "join_url": join, "settings": {"host_video": False, "join_before_host": False}}


class Handler(fake_https.Handler):
    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        path, _, query = self.path.partition("?")
        headers = []
        with _lock:
            if self.command == "GET" and path == "/oauth/authorize":
                status, reply, headers = authorize(query)
            elif self.command == "POST" and path == "/oauth/token":
                status, reply = token(self.headers, body)
            elif self.command == "POST" and path == "/v2/users/me/meetings":
                status, reply = create_meeting(self.headers, body)
            else:
                status, reply = 404, {"code": 404, "message": "Not found."}
            text = json.dumps(reply) if reply is not None else ""
            override = State.config.get("overrides", {}).get(self.command + " " + path)
            if override is not None:
                status, text = override.get("status", 200), override.get("body", "")
            entry = {"method": self.command, "path": self.path,
                     "headers": [[k, v] for k, v in self.headers.items()], "body": body,
                     "status": status, "reply": text}
            with open(self.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")
        payload = text.encode("utf-8")
        self.send_response_only(status)
        for name, value in headers:
            self.send_header(name, value)
        if payload:
            self.send_header("Content-Type", "application/json;charset=UTF-8")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        try:
            self.wfile.write(payload)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


def main():
    args = fake_https.arguments("--config")
    with open(args.config, encoding="utf-8") as f:
        State.config = json.load(f)
    State.refresh = dict(State.config.get("refresh_tokens", {}))
    fake_https.serve(Handler, args)


if __name__ == "__main__":
    sys.exit(main())
