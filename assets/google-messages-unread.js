// Reports whether any conversation in Google Messages is unread (1) or none is (0).
(function () {
  'use strict';
  if (window.__lumivaneMessagesUnread) {
    return;
  }
  var state = window.__lumivaneMessagesUnread = { last: null };
  var report = console.info.bind(console);

  function anyUnread() {
    return document.querySelector('[data-e2e-is-unread="true"], mws-conversation-list-item .unread, ' +
                                  'mws-conversation-list-item [class~="unread"]') !== null;
  }

  function check() {
    var n = anyUnread() ? 1 : 0;
    if (n !== state.last) {
      state.last = n;
      report('LUMIVANE_MESSAGES_UNREAD:' + n);
    }
  }

  check();
  setInterval(check, 2000);
})();
