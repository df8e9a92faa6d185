#include "site.h"

// The upload page as the site serves it today: one flat zone list, a required creation
// statement, a cover editor, pre-filled tags and a submit that answers in place.

namespace practice {

namespace {

const char* const kZones[] = {"影视", "娱乐", "音乐", "舞蹈", "动画", "绘画", "鬼畜", "游戏", "资讯", "知识",
                              "人工智能", "科技数码", "汽车", "时尚美妆", "家装房产", "户外潮流", "健身",
                              "体育运动", "手工", "美食", "小剧场", "旅游出行", "三农", "动物", "亲子", "健康",
                              "情感", "vlog", "生活兴趣", "生活经验"};

std::string todayZonesJson() {
    std::string json;
    for (const char* zone : kZones) json += std::string(json.empty() ? "[" : ",") + jsonString(zone);
    return json + "]";
}

const char* const kTodayPageTop = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>创作中心 - 投稿</title>
<style>
body { font-family: sans-serif; margin: 0; }
#video-up-app { display: block; padding: 20px; }
.video-entrance { padding: 40px; border: 2px dashed #aaa; text-align: center; }
.upload-btn { display: inline-block; padding: 8px 24px; background: #00a1d6; color: #fff; }
.form-row { margin: 12px 0; }
.input-val { width: 400px; }
.bcc-select { position: relative; display: inline-block; width: 400px; }
.bcc-select-input-inner { width: 100%; cursor: pointer; }
ul.bcc-select-option-list { list-style: none; margin: 0; padding: 0; height: 0; overflow: hidden; border: 0; }
ul.bcc-select-option-list li.bcc-option { height: 0; padding: 0 10px; cursor: pointer; }
.bcc-select.open ul.bcc-select-option-list { height: auto; border: 1px solid #ccc; }
.bcc-select.open ul.bcc-select-option-list li.bcc-option { height: auto; padding: 4px 10px; }
.select-controller { display: inline-block; width: 300px; padding: 4px 10px; border: 1px solid #ccc; cursor: pointer; }
.drop-list-v2 { display: none; width: 320px; border: 1px solid #ccc; }
.drop-list-v2.open { display: block; }
.drop-list-v2-item { padding: 2px 10px; cursor: pointer; }
.drop-list-v2-item p { margin: 0; }
.drop-list-v2-item-selected { background: #00a1d6; color: #fff; }
.label-item-v2-container { display: inline-block; padding: 2px 8px; margin: 2px; border: 1px solid #ccc; }
.label-item-v2-content { display: inline; margin: 0; }
.close { display: inline-block; width: 14px; height: 14px; cursor: pointer; }
.close::after { content: "×"; }
.hot-tag-item { display: inline-block; padding: 2px 8px; margin: 2px; border: 1px solid #eee; cursor: pointer; }
.cover-empty, .cover-img { display: inline-block; width: 160px; height: 90px; border: 1px dashed #aaa; cursor: pointer; }
.cover-editor { position: fixed; top: 40px; left: 60px; width: 700px; padding: 20px; background: #fff; border: 1px solid #333; z-index: 10; }
.cover-slot { display: inline-block; width: 200px; height: 100px; border: 1px solid #ccc; margin: 4px; }
.frame-item { display: inline-block; width: 60px; height: 34px; margin: 2px; border: 1px solid #ccc; cursor: pointer; }
.frame-item-active { border-color: #00a1d6; background: #e0f6ff; }
.cover-editor-button .button { display: inline-block; padding: 6px 20px; margin: 4px; border: 1px solid #ccc; cursor: pointer; }
.ql-editor { min-height: 60px; border: 1px solid #ccc; }
.switch-container { display: inline-block; width: 40px; height: 20px; background: #ccc; cursor: pointer; }
.switch-container-active { background: #00a1d6; }
.date-picker-date, .date-picker-timer { display: inline-block; padding: 4px 10px; border: 1px solid #ccc; cursor: pointer; }
.date-picker-container, .time-picker-container { border: 1px solid #ccc; padding: 6px; }
.date-picker-body-item, .time-picker-panel-select-item, .next-btn-month { display: inline-block; width: 36px; padding: 2px; cursor: pointer; }
.time-picker-panel-select-wrp { display: inline-block; vertical-align: top; width: 200px; }
.disabled, .time-select-disabled { color: #ccc; }
.submit-add, .submit-draft { display: inline-block; padding: 8px 24px; margin: 4px; background: #00a1d6; color: #fff; cursor: pointer; }
.bcc-message { position: fixed; top: 10px; left: 40%; padding: 10px 20px; background: #fff3f0; color: #f45a5a; z-index: 30; }
.notice-mask { position: fixed; inset: 0; background: rgba(0,0,0,.4); z-index: 20; }
.notice-dialog { margin: 150px auto; width: 400px; padding: 20px; background: #fff; }
.notice-dialog .confirm { display: inline-block; padding: 6px 20px; background: #00a1d6; color: #fff; cursor: pointer; }
.restore-banner { padding: 10px; background: #fffbe6; }
.restore-banner span.action { display: inline-block; padding: 2px 10px; margin-left: 10px; color: #00a1d6; cursor: pointer; }
.geetest_panel { position: fixed; inset: 0; background: rgba(0,0,0,.5); color: #fff; font-size: 24px; padding-top: 200px; text-align: center; z-index: 40; }
</style></head>
<body>
<micro-app-body id="video-up">
<div id="video-up-app">
  <div class="video-entrance">
    <div class="bcc-upload-wrapper">
      <span class="upload-btn">上传视频</span>
      <input type="file" name="buploader" style="display:none"
             accept=".mp4,.flv,.avi,.wmv,.mov,.webm,.mpeg4,.ts,.mpg,.rm,.rmvb,.mkv,.m4v">
    </div>
    <p>拖拽到此处也可上传</p>
  </div>
  <div class="upload-queue"></div>
  <div class="form-slot"></div>
  <div class="upload-footer">信息填完后，就可投稿！不需等待上传完成哦~</div>
</div>
</micro-app-body>
<template id="form-template">
<div class="video-form">
  <div class="form-row title-row">标题 <input type="text" class="input-val" maxlength="80" placeholder="请输入稿件标题"></div>
  <div class="form-row cover-row">封面 <div class="cover-module-main"><div class="cover-empty">上传封面</div></div></div>
  <div class="form-row statement-main">创作声明
    <div class="bcc-select"><input class="bcc-select-input-inner" readonly placeholder="请选择符合您视频内容的创作声明">
      <ul class="bcc-select-option-list"></ul></div>
    <div class="repost-source"></div></div>
  <div class="form-row video-human-type">分区
    <div class="select-controller"><span class="select-item-cont"></span></div>
    <div class="drop-list-v2"></div></div>
  <div class="form-row">标签
    <div id="tag-container"><span class="tag-pre-wrp"></span>
      <input type="text" class="input-val" maxlength="20" placeholder="按回车键Enter创建标签">
      <span class="tag-last-wrp"></span> <span class="tag-check"></span>
      <div class="hot-tag-container"></div></div></div>
  <div class="form-row">简介
    <div editor_id="desc_at_editor"><div class="ql-editor" contenteditable="true"
      data-placeholder="填写更全面的相关信息，让更多的人能找到你的视频吧"></div></div></div>
  <div class="form-row time-container">定时发布 <div class="switch-container"></div> <div class="time-pickers"></div></div>
  <div class="form-row collection-main">合集
    <div class="bcc-select"><input class="bcc-select-input-inner" readonly placeholder="请选择合集">
      <ul class="bcc-select-option-list"></ul></div></div>
  <div class="form-row submit-container"><span class="submit-draft">存草稿</span><span class="submit-add">立即投稿</span></div>
</div>
</template>
<script>
)HTML";

const char* const kTodayPageScript = R"HTML(
const $ = (s, root) => (root || document).querySelector(s);
const $$ = (s, root) => [...(root || document).querySelectorAll(s)];
const statements = ['内容无需标注', '含AI生成内容', '含虚构演绎内容', '内容含营销信息', '个人观点，仅供参考',
                    '内容为转载', '内容为自制：未经作者允许，禁止转载'];
const collections = ['日常合集', '旅行记录', '教程合集'];
const state = { video: null, upload: 'none', statement: null, zone: null, tags: [], cover: null, coverSource: null,
                collection: null, drifted: false, challenged: false };
function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}
function on(node, handler) { node.addEventListener('click', handler); return node; }
function toast(text) {
  const message = el('div', 'bcc-message', text);
  document.body.appendChild(message);
  setTimeout(() => message.remove(), 3000);
}
function send(kind, file) {
  return fetch('/api/upload', { method: 'POST', body: file,
    headers: { 'X-File-Name': encodeURIComponent(file.name), 'X-File-Kind': kind } });
}

// Notices and the restore banner that may cover the page after load.
function showNotice() {
  const mask = el('div', 'notice-mask');
  const dialog = el('div', 'notice-dialog');
  dialog.appendChild(el('p', '', '创作中心全新改版，投稿流程有所调整'));
  dialog.appendChild(on(el('span', 'confirm', '知道了'), () => mask.remove()));
  mask.appendChild(dialog);
  document.body.appendChild(mask);
}
function showRestoreBanner() {
  const banner = el('div', 'restore-banner');
  banner.appendChild(el('span', 'restore-text', '本地浏览器存在1个未提交的视频'));
  banner.appendChild(on(el('span', 'action restore-continue', '继续编辑'), () => {
    banner.remove();
    startForm({ name: '上次未提交的视频.mp4', size: 0 }, null);
  }));
  banner.appendChild(on(el('span', 'action restore-discard', '不用了'), () => banner.remove()));
  $('#video-up-app').prepend(banner);
}

// The upload task and its status.
function showTask(percent, text, success) {
  $('.task-status .text').textContent = text;
  $('.task-percent').textContent = percent + '%';
  $('.task-status').classList.toggle('task-status-success', !!success);
}
function runProgress() {
  const started = Date.now();
  const timer = setInterval(() => {
    let percent = knobs.uploadMs > 0 ? Math.floor((Date.now() - started) * 100 / knobs.uploadMs) : 100;
    if (knobs.stallUpload) percent = Math.min(percent, 37);
    if (knobs.failUpload && percent >= 50) { clearInterval(timer); state.upload = 'failed'; showTask(50, '上传失败'); return; }
    if (percent < 100) { showTask(percent, '上传中...'); return; }
    clearInterval(timer);
    state.upload = 'done';
    showTask(100, '上传完成', true);
  }, 50);
}
async function upload(file) {
  const task = el('div', 'task');
  task.innerHTML = '<span class="task-title-text"></span> <span class="task-status"><span class="text"></span>' +
                   ' <span class="task-percent"></span></span>';
  $('.task-title-text', task).textContent = file.name;
  $('.upload-queue').replaceChildren(task);
  state.upload = 'running';
  showTask(0, '上传中...');
  try { await (await send('video', file)).json(); } catch (error) { state.upload = 'failed'; showTask(0, '网络错误'); return; }
  runProgress();
}

// The form appears once there is a video.
function startForm(video, file) {
  state.video = video;
  if (!$('.video-form')) {
    $('.form-slot').appendChild($('#form-template').content.cloneNode(true));
    buildStatement();
    buildZones();
    buildTags();
    buildCover();
    buildSchedule();
    buildCollection();
    on($('.submit-add'), submit);
  }
  $('input[placeholder="请输入稿件标题"]').value = video.name.replace(/\.[^.]*$/, '');
  if (file) upload(file);
}
$('.video-entrance input[type=file]').addEventListener('change', (e) => {
  const file = e.target.files[0];
  if (file) startForm({ name: file.name, size: file.size }, file);
});

// A drop-down of the site's component library: the list has no height while closed.
function bccSelect(root, options, chosen) {
  const select = $('.bcc-select', root);
  const input = $('input', select);
  const list = $('ul.bcc-select-option-list', select);
  on(input, () => select.classList.toggle('open'));
  for (const text of options) {
    list.appendChild(on(el('li', 'bcc-option', text), () => {
      input.value = text;
      select.classList.remove('open');
      chosen(text);
    }));
  }
}
function buildStatement() {
  bccSelect($('.statement-main'), statements, (text) => {
    state.statement = text;
    const source = $('.repost-source');
    source.innerHTML = text === '内容为转载'
      ? '<label>转载来源</label> <input type="text" class="source-input" placeholder="转载视频请注明来源、时间、地点(例：转自https://www.xxxx.com/yyyy)">' : '';
  });
}
function buildCollection() {
  bccSelect($('.collection-main'), collections, (text) => { state.collection = text; });
}

function chooseZone(name) {
  state.zone = name;
  $('.video-human-type .select-item-cont').textContent = name;
  $$('.drop-list-v2-item').forEach(i => i.classList.toggle('drop-list-v2-item-selected', i.title === name));
}
function buildZones() {
  const list = $('.drop-list-v2');
  on($('.video-human-type .select-controller'), () => list.classList.toggle('open'));
  for (const name of zones) {
    const item = el('div', 'drop-list-v2-item');
    item.title = name;
    item.appendChild(el('p', 'item-cont-main', name));
    list.appendChild(on(item, () => {
      chooseZone(name);
      list.classList.remove('open');
      if (knobs.zoneLock) chooseZone(knobs.zoneLock);
    }));
  }
  chooseZone('生活兴趣');
}

function tagInput() { return $('#tag-container input[placeholder="按回车键Enter创建标签"]'); }
function renderTags() {
  const chips = $('#tag-container .tag-pre-wrp');
  chips.replaceChildren();
  state.tags.forEach((text, i) => {
    const chip = el('div', 'label-item-v2-container');
    chip.appendChild(el('p', 'label-item-v2-content', text));
    chip.appendChild(on(el('i', 'close'), () => { state.tags.splice(i, 1); renderTags(); }));
    chips.appendChild(chip);
  });
  $('#tag-container .tag-last-wrp').textContent = '还可以添加' + (10 - state.tags.length) + '个标签';
}
function addTag(text) {
  if (!text || state.tags.includes(text)) return;
  if (state.tags.length >= 10) { toast('最多可添加10个标签'); return; }
  state.tags.push(text.slice(0, 20));
  renderTags();
  const check = $('#tag-container .tag-check');
  check.textContent = '标签正在请求校验中';
  setTimeout(() => { check.textContent = ''; }, 400);
}
function buildTags() {
  state.tags = ['日常', '生活记录', '随手拍'];
  renderTags();
  tagInput().addEventListener('keydown', (e) => {
    if (e.key === 'Backspace' && e.target.value === '' && state.tags.length) { state.tags.pop(); renderTags(); return; }
    if (e.key !== 'Enter') return;
    e.preventDefault();
    addTag(e.target.value.trim());
    e.target.value = '';
  });
  for (const text of ['热门', '搞笑', '教程', '美食', '旅行'])
    $('.hot-tag-container').appendChild(on(el('span', 'hot-tag-item', text), () => addTag(text)));
}

// The cover editor: a picture or a frame of the video into the 16:9 slot (and the 4:3
// one while they are kept in step), then "完成".
function openCoverEditor() {
  if ($('.cover-editor')) return;
  const editor = el('div', 'cover-editor');
  editor.innerHTML =
    '<p>封面编辑</p><span class="upload-btn">上传图片</span>' +
    '<input type="file" accept="image/png, image/jpeg" style="display:none">' +
    '<div><div id="editor_16_9" class="cover-slot">16:9</div><div id="editor_4_3" class="cover-slot">4:3</div></div>' +
    '<label class="sync ratio_4_3"><input type="checkbox" checked> 同步</label>' +
    '<div class="frame-list">封面生成中</div>' +
    '<div class="cover-editor-button"><div class="button cancel">取消</div><div class="button submit">完成</div></div>';
  document.body.appendChild(editor);
  let pick = null;
  const show = (text) => {
    $('#editor_16_9', editor).textContent = text;
    if ($('.sync input', editor).checked) $('#editor_4_3', editor).textContent = text;
  };
  $('input[type=file]', editor).addEventListener('change', (e) => {
    const file = e.target.files[0];
    if (!file) return;
    pick = { file };
    $$('.frame-item', editor).forEach(f => f.classList.remove('frame-item-active'));
    show(file.name);
  });
  setTimeout(() => {
    const frames = $('.frame-list', editor);
    frames.textContent = '';
    for (let n = 1; n <= 8; ++n) {
      const frame = el('div', 'frame-item', '帧' + n);
      frames.appendChild(on(frame, () => {
        pick = { frame: n };
        $$('.frame-item', editor).forEach(f => f.classList.toggle('frame-item-active', f === frame));
        show('帧' + n);
      }));
    }
  }, knobs.coverDelayMs);
  on($('.button.cancel', editor), () => editor.remove());
  on($('.button.submit', editor), async () => {
    if (!pick) { toast('请选择封面'); return; }
    if (pick.file) {
      const reply = await send('cover', pick.file);
      if (!reply.ok) { toast('封面上传失败'); return; }
      state.cover = await reply.json();
      state.coverSource = 'editor image';
    } else {
      state.cover = null;
      state.coverSource = 'frame ' + pick.frame;
    }
    editor.remove();
    const image = el('div', 'cover-img', pick.file ? pick.file.name : '帧' + pick.frame);
    $('.cover-module-main').replaceChildren(on(image, openCoverEditor));
    driftZone();
  });
}
function buildCover() { on($('.cover-module-main .cover-empty'), openCoverEditor); }
// The page picks another zone by itself, once, as the cover is set.
function driftZone() {
  if (!knobs.zoneDrift || state.drifted) return;
  state.drifted = true;
  chooseZone(knobs.zoneDrift);
}

// Scheduled publishing: at least 2 hours and at most 15 days ahead, on a 5-minute grid.
const HOUR = 3600 * 1000;
const pad = (n) => String(n).padStart(2, '0');
const dateText = (d) => d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
function inRange(when) { const now = Date.now(); return when >= now + 2 * HOUR && when <= now + 360 * HOUR; }
const schedule = { on: false, when: null, month: null };
function scheduleText() { return schedule.on ? dateText(schedule.when) + ' ' + pad(schedule.when.getHours()) + ':' + pad(schedule.when.getMinutes()) : null; }
function renderPickers() {
  const pickers = $('.time-pickers');
  pickers.innerHTML = '';
  if (!schedule.on) return;
  pickers.innerHTML =
    '<span class="date-picker-date-wrp"><span class="date-picker-date"><span class="date-show"></span></span></span> ' +
    '<span class="date-picker-timer"><span class="date-show"></span></span>';
  $('.date-picker-date .date-show').textContent = dateText(schedule.when);
  $('.date-picker-timer .date-show').textContent = pad(schedule.when.getHours()) + ':' + pad(schedule.when.getMinutes());
  on($('.date-picker-date'), () => openDatePanel(pickers));
  on($('.date-picker-timer'), () => openTimePanel(pickers));
}
function setWhen(when) { schedule.when = when; renderPickers(); }
function openDatePanel(pickers) {
  const panel = el('div', 'date-picker-container');
  const month = schedule.month;
  panel.appendChild(el('span', 'date-picker-nav-title', month.getFullYear() + '年' + (month.getMonth() + 1) + '月'));
  panel.appendChild(on(el('span', 'next-btn-month', '>'), () => {
    schedule.month = new Date(month.getFullYear(), month.getMonth() + 1, 1);
    panel.remove();
    openDatePanel(pickers);
  }));
  const body = el('div', 'date-picker-body');
  const days = new Date(month.getFullYear(), month.getMonth() + 1, 0).getDate();
  for (let d = 1; d <= days; ++d) {
    const end = new Date(month.getFullYear(), month.getMonth(), d, 23, 59).getTime();
    const start = new Date(month.getFullYear(), month.getMonth(), d, 0, 0).getTime();
    const open = end >= Date.now() + 2 * HOUR && start <= Date.now() + 360 * HOUR;
    const day = el('span', 'date-picker-body-item' + (open ? '' : ' disabled'), String(d));
    if (open) on(day, () => {
      setWhen(new Date(month.getFullYear(), month.getMonth(), d, schedule.when.getHours(), schedule.when.getMinutes()));
    });
    body.appendChild(day);
  }
  panel.appendChild(body);
  pickers.appendChild(panel);
}
function openTimePanel(pickers) {
  const panel = el('div', 'time-picker-container');
  const column = (count, step, at) => {
    const wrp = el('div', 'time-picker-panel-select-wrp');
    for (let v = 0; v < count; v += step) {
      const when = at(v);
      const item = el('span', 'time-picker-panel-select-item' + (inRange(when) ? '' : ' time-select-disabled'), pad(v));
      if (inRange(when)) on(item, () => setWhen(when));
      wrp.appendChild(item);
    }
    return wrp;
  };
  const w = schedule.when;
  panel.appendChild(column(24, 1, (h) => new Date(w.getFullYear(), w.getMonth(), w.getDate(), h, w.getMinutes())));
  panel.appendChild(column(60, 5, (m) => new Date(w.getFullYear(), w.getMonth(), w.getDate(), w.getHours(), m)));
  pickers.appendChild(panel);
}
function buildSchedule() {
  const toggle = $('.time-container .switch-container');
  on(toggle, () => {
    schedule.on = !schedule.on;
    toggle.classList.toggle('switch-container-active', schedule.on);
    const first = new Date(Math.ceil((Date.now() + 2 * HOUR + 60000) / (5 * 60000)) * 5 * 60000);
    schedule.when = first;
    schedule.month = new Date(first.getFullYear(), first.getMonth(), 1);
    renderPickers();
  });
}

// The submit: missing fields are told in a toast and nothing is sent.
function missingField() {
  if (!state.coverSource) return '请先上传封面';
  if (!state.statement) return '请选择创作声明';
  const source = $('.repost-source input');
  if (source && !source.value.trim()) return '请填写转载来源';
  if (!$('input[placeholder="请输入稿件标题"]').value.trim()) return '请输入稿件标题';
  if (!state.tags.length) return '请至少添加一个标签';
  if (schedule.on && !inRange(schedule.when.getTime())) return '定时发布时间需在2小时后、15天内';
  return null;
}
function formFields() {
  const source = $('.repost-source input');
  return { title: $('input[placeholder="请输入稿件标题"]').value, video: state.video, statement: state.statement,
           source: source ? source.value : null, zone: state.zone, tags: state.tags.slice(), cover: state.cover,
           coverSource: state.coverSource, description: $('[editor_id="desc_at_editor"] .ql-editor').innerText.replace(/\n$/, ''),
           schedule: scheduleText(), collection: state.collection };
}
function waitForUpload() {
  return new Promise((done) => {
    const timer = setInterval(() => { if (state.upload !== 'running') { clearInterval(timer); done(state.upload); } }, 100);
  });
}
function challenge() {
  if (knobs.verificationMs <= 0 || state.challenged) return false;
  state.challenged = true;
  const panel = el('div', 'geetest_panel');
  panel.innerHTML = '<div class="geetest_panel_box"><div class="geetest_box">请完成安全验证</div></div>';
  document.body.appendChild(panel);
  setTimeout(() => panel.remove(), knobs.verificationMs);
  return true;
}
async function submit(e) {
  if (!e.isTrusted || knobs.submitNoop) return;
  const missing = missingField();
  if (missing) { toast(missing); return; }
  if (knobs.tooFrequent) { toast('投稿过于频繁，请稍后再试'); return; }
  if (challenge()) return;
  const button = $('.submit-add');
  button.classList.add('btn-loading');
  button.textContent = '提交中...';
  const restore = () => { button.classList.remove('btn-loading'); button.textContent = '立即投稿'; };
  if (knobs.submitSendMs > 0) {
    fetch('/api/clicked', { method: 'POST' });
    await new Promise(done => setTimeout(done, knobs.submitSendMs));
  }
  if (await waitForUpload() !== 'done') { restore(); toast('视频上传失败'); return; }
  let answer;
  try {
    const sent = await fetch('/x/vu/web/add/v3?csrf=' + csrf, { method: 'POST', body: JSON.stringify(formFields()),
                                                               headers: { 'Content-Type': 'application/json' } });
    answer = await sent.json();
  } catch (error) { restore(); toast('网络错误'); return; }
  if (answer.code !== 0) { restore(); toast(answer.message); return; }
  const done = el('div', 'step-des');
  done.innerHTML = '<p>稿件投递成功</p><button type="button" class="again">再投一个</button>';
  on($('.again', done), () => location.reload());
  $('.video-form').replaceWith(done);
}

if (knobs.restoreBanner) showRestoreBanner();
if (knobs.notice) showNotice();
</script>
</body></html>
)HTML";

}  // namespace

std::string todayUploadPageHtml(const Knobs& knobs) {
    return std::string(kTodayPageTop) + "const knobs = " + knobsJson(knobs) + ";\nconst zones = " +
           todayZonesJson() + ";\nconst csrf = 'pr4c71ce';\n" + kTodayPageScript;
}

}  // namespace practice
