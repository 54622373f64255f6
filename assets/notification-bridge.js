// Forwards the page's web notifications to the workspace, which shows them on the desktop.
// Runs in every document; a second run in the same document does nothing.
(function () {
  'use strict';
  if (window.__lumivaneNotificationBridge) {
    return;
  }
  Object.defineProperty(window, '__lumivaneNotificationBridge', { value: true });

  var PREFIX = 'LUMIVANE_NOTIFICATION:';
  var report = console.info.bind(console);

  function text(value) {
    return value === undefined || value === null ? '' : String(value);
  }

  function LumivaneNotification(title, options) {
    if (!(this instanceof LumivaneNotification)) {
      throw new TypeError("Failed to construct 'Notification': Please use the 'new' operator.");
    }
    options = options || {};
    this.title = text(title);
    this.body = text(options.body);
    this.tag = text(options.tag);
    this.icon = text(options.icon);
    this.data = options.data === undefined ? null : options.data;
    this.onclick = null;
    this.onclose = null;
    this.onerror = null;
    this.onshow = null;
    report(PREFIX + JSON.stringify({ title: this.title, body: this.body }));
    var self = this;
    setTimeout(function () {
      if (typeof self.onshow === 'function') {
        self.onshow({ type: 'show', target: self });
      }
    }, 0);
  }
  LumivaneNotification.prototype.close = function () {
    if (typeof this.onclose === 'function') {
      this.onclose({ type: 'close', target: this });
    }
  };
  LumivaneNotification.prototype.addEventListener = function (type, listener) {
    if (typeof listener === 'function') {
      this['on' + type] = listener;
    }
  };
  LumivaneNotification.prototype.removeEventListener = function (type) {
    this['on' + type] = null;
  };
  Object.defineProperty(LumivaneNotification, 'permission', {
    get: function () { return 'granted'; }
  });
  LumivaneNotification.maxActions = 0;
  LumivaneNotification.requestPermission = function (callback) {
    if (typeof callback === 'function') {
      setTimeout(function () { callback('granted'); }, 0);
    }
    return Promise.resolve('granted');
  };

  try {
    Object.defineProperty(window, 'Notification', {
      value: LumivaneNotification, writable: true, configurable: true
    });
  } catch (e) {
    window.Notification = LumivaneNotification;
  }
})();
