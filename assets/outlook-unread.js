// Reports the unread count of the Outlook inbox whenever it changes (-1 while none is shown).
(function () {
  'use strict';
  if (window.__lumivaneOutlookUnread) {
    return;
  }
  var state = window.__lumivaneOutlookUnread = { last: null };
  var report = console.info.bind(console);
  var UNREAD = /(\d[\d,.\s]*)\s*unread/i;

  function count() {
    var items = document.querySelectorAll('[role="treeitem"], [data-folder-name]');
    for (var i = 0; i < items.length; i++) {
      var item = items[i];
      var name = (item.getAttribute('data-folder-name') || item.getAttribute('title') ||
                  item.getAttribute('aria-label') || item.textContent || '').trim();
      if (!/^inbox\b/i.test(name)) {
        continue;
      }
      var label = (item.getAttribute('aria-label') || '') + ' ' + (item.getAttribute('title') || '');
      var m = UNREAD.exec(label);
      if (m) {
        return parseInt(m[1].replace(/[^\d]/g, ''), 10);
      }
      var badge = item.querySelector('[data-unread-count], .unreadCount, [class*="unread"]');
      if (badge) {
        var n = parseInt((badge.getAttribute('data-unread-count') || badge.textContent || '').replace(/[^\d]/g, ''), 10);
        return isNaN(n) ? 0 : n;
      }
      return 0;
    }
    return -1;
  }

  function check() {
    var n = count();
    if (n !== state.last && n >= -1 && n <= 2147483647) {
      state.last = n;
      report('LUMIVANE_OUTLOOK_UNREAD:' + n);
    }
  }

  check();
  setInterval(check, 2000);
})();
