#!/usr/bin/env node
// Converts one pattern set of the npm package `hyphen` into Pagora's hyphenation pattern format.
//
// Usage: node convert.js <source.js> <target.hyp> <set-name> <package@version>
//
// The package ships each set as a JavaScript module whose exported value is an array literal
// [levels, trie, exceptions]. This script never loads or runs that module: it reads the file as
// text, finds the literal and parses it with the small literal parser below (arrays, objects,
// numbers, strings, bare keys), then walks the trie and writes every pattern back in the classic
// TeX form ("a1b", ".ach4"), one per line, followed by the exception words with hyphens.
//
// Format written (UTF-8, LF line ends), read by text/HyphenationPatterns.cpp:
//   pagora-hyphenation 1          first line, format name and version
//   # ...                         comment lines, ignored
//   set <name>                    the pattern set's name
//   source <package@version> <file inside the package>
//   patterns <count>              followed by <count> lines, one TeX-form pattern each
//   exceptions <count>            followed by <count> lines, one hyphenated word each
"use strict";
const fs = require("fs");

function fail(message) {
  process.stderr.write(`convert.js: ${message}\n`);
  process.exit(1);
}

// A recursive-descent parser for the subset of JavaScript literal syntax the data files use.
function parseLiteral(text, start) {
  let i = start;
  const ws = () => {
    while (i < text.length) {
      const c = text[i];
      if (c === " " || c === "\n" || c === "\r" || c === "\t") i++;
      else if (text.startsWith("//", i)) i = text.indexOf("\n", i) < 0 ? text.length : text.indexOf("\n", i);
      else if (text.startsWith("/*", i)) {
        const end = text.indexOf("*/", i + 2);
        if (end < 0) fail("unterminated comment");
        i = end + 2;
      } else break;
    }
  };
  const str = () => {
    const quote = text[i++];
    let out = "";
    while (i < text.length && text[i] !== quote) {
      if (text[i] === "\\") {
        const e = text[i + 1];
        if (e === "u") {
          out += String.fromCharCode(parseInt(text.substr(i + 2, 4), 16));
          i += 6;
        } else {
          out += { n: "\n", t: "\t", r: "\r" }[e] ?? e;
          i += 2;
        }
      } else out += text[i++];
    }
    if (text[i] !== quote) fail("unterminated string");
    i++;
    return out;
  };
  const value = () => {
    ws();
    const c = text[i];
    if (c === "[") {
      i++;
      const out = [];
      for (;;) {
        ws();
        if (text[i] === "]") { i++; return out; }
        out.push(value());
        ws();
        if (text[i] === ",") i++;
        else if (text[i] !== "]") fail(`expected , or ] at ${i}`);
      }
    }
    if (c === "{") {
      i++;
      const out = new Map();
      for (;;) {
        ws();
        if (text[i] === "}") { i++; return out; }
        let key;
        if (text[i] === '"' || text[i] === "'") key = str();
        else {
          const s = i;
          while (i < text.length && !/[\s:,{}\[\]"']/.test(text[i])) i++;
          key = text.slice(s, i);
          if (!key) fail(`expected a key at ${i}`);
        }
        ws();
        if (text[i++] !== ":") fail(`expected : at ${i - 1}`);
        out.set(key, value());
        ws();
        if (text[i] === ",") i++;
        else if (text[i] !== "}") fail(`expected , or } at ${i}`);
      }
    }
    if (c === '"' || c === "'") return str();
    const m = /^-?[0-9]+/.exec(text.slice(i, i + 20));
    if (!m) fail(`unexpected input at ${i}`);
    i += m[0].length;
    return Number(m[0]);
  };
  return value();
}

function main() {
  const [source, target, setName, pkg] = process.argv.slice(2);
  if (!pkg) fail("usage: convert.js <source.js> <target.hyp> <set-name> <package@version>");
  const text = fs.readFileSync(source, "utf8");
  const marker = text.indexOf("})(this, [");
  if (marker < 0) fail(`${source}: no pattern literal found`);
  const data = parseLiteral(text, marker + "})(this, ".length);
  if (!Array.isArray(data) || data.length < 2) fail(`${source}: unexpected layout`);
  const [levels, trie, exceptions] = data;

  // Walk the trie. A node value is a subtrie (Map), a levels index (number) or [subtrie, index].
  // Levels of a pattern that starts with "." begin at the position after the dot.
  const patterns = [];
  const emit = (chars, index) => {
    const lv = levels[index];
    if (!Array.isArray(lv)) fail(`${source}: bad levels index ${index}`);
    const lead = chars[0] === "." ? 1 : 0;
    let out = lead ? "." : "";
    for (let k = 0; k + lead < chars.length || k < lv.length; k++) {
      if (k < lv.length && lv[k] > 0) out += String(lv[k]);
      if (k + lead < chars.length) out += chars[k + lead];
    }
    patterns.push(out);
  };
  const walk = (node, chars) => {
    for (const [key, v] of node) {
      const next = chars.concat([key]);
      if (v instanceof Map) walk(v, next);
      else if (typeof v === "number") emit(next, v);
      else if (Array.isArray(v) && v[0] instanceof Map && typeof v[1] === "number") {
        emit(next, v[1]);
        walk(v[0], next);
      } else fail(`${source}: bad trie node`);
    }
  };
  if (!(trie instanceof Map)) fail(`${source}: bad trie`);
  walk(trie, []);
  patterns.sort();

  const words = [];
  if (exceptions instanceof Map) {
    for (const [word, marks] of exceptions) {
      let out = "";
      let last = 0;
      // The package stores each exception hyphen as its index in the hyphenated spelling
      // ("as-so-ciate" -> [2, 5]); the j-th hyphen therefore sits at m - j in the bare word.
      marks.forEach((m, j) => {
        const at = m - j;
        if (!(at > last && at < word.length)) fail(`${source}: bad exception ${word}`);
        out += word.slice(last, at) + "-";
        last = at;
      });
      words.push(out + word.slice(last));
    }
  }
  words.sort();

  const lines = [
    "pagora-hyphenation 1",
    `# Liang hyphenation patterns (hyph-utf8 data), converted by tools/hyphenation/convert.js.`,
    `set ${setName}`,
    `source ${pkg} ${source.replace(/^(.*\/)?package\//, "")}`,
    `patterns ${patterns.length}`,
    ...patterns,
    `exceptions ${words.length}`,
    ...words,
    "",
  ];
  const tmp = `${target}.tmp`;
  fs.writeFileSync(tmp, lines.join("\n"));
  fs.renameSync(tmp, target);
}

main();
