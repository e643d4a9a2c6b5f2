// lighthouse_bench.js -- Lighthouse's performance of the page as skyward-server serves it, five
// runs as a phone and five as a desktop, each run's score and the phone's long tasks beside the
// target; a score is reported, never a failure
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const url = require('node:url');

const [pagePath, nativeBuild, workPath] = process.argv.slice(2);
const puppeteer = require(path.join(workPath, 'node_modules', 'puppeteer-core'));
const {launch, startBoard} = require('../tests/web/browser_support');

// The least performance score we aim for, on the phone and on the desktop.
const target = 98;
// A run's score varies with the machine's load, the blocking time most: the median of five,
// as Lighthouse's own advice on variability has it.
const runs = 5;

// Lighthouse's phone slows the CPU 4 times, which it calibrates for a host of a benchmark index
// of 1500 or more (a high-end desktop); on a slower host, as its throttling guide advises, the
// same phone is a smaller slowdown, in proportion.
function phoneSlowdown(benchmarkIndex) {
    return 4 * Math.min(1, benchmarkIndex / 1500);
}

function median(values) {
    const sorted = values.slice().sort(function (a, b) { return a - b; });
    return sorted[Math.floor(sorted.length / 2)];
}

// One run of Lighthouse's performance on `address` as `formFactor`, the phone's CPU
// `cpuSlowdown` times slower: its score, the host's benchmark index, its metrics and long tasks.
async function performanceRun(lighthouse, desktopConfig, port, address, formFactor, cpuSlowdown) {
    const flags = {port, output: 'json', logLevel: 'error', onlyCategories: ['performance']};
    if (formFactor == 'mobile')
        flags.throttling = {cpuSlowdownMultiplier: cpuSlowdown};
    const {lhr} = await lighthouse(address, flags, formFactor == 'desktop' ? desktopConfig : undefined);
    const metrics = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time',
                     'cumulative-layout-shift', 'speed-index'].map(function (id) {
        return id + ' ' + lhr.audits[id].displayValue;
    });
    const longTasks = (lhr.audits['long-tasks'].details || {items: []}).items.map(function (task) {
        return path.basename(task.url) + ' ' + Math.round(task.duration) + ' ms at ' + Math.round(task.startTime);
    });
    return {score: Math.round(100 * lhr.categories.performance.score),
            benchmarkIndex: lhr.environment.benchmarkIndex, metrics, longTasks};
}

async function main() {
    const folder = path.join(workPath, 'lighthouse-bench');
    fs.rmSync(folder, {recursive: true, force: true});
    fs.mkdirSync(folder, {recursive: true});
    const {server, origin} = await startBoard(nativeBuild, pagePath, folder, ['--sessions-per-minute', '600']);
    const browser = await launch(puppeteer);
    const entry = require.resolve('lighthouse', {paths: [path.join(workPath, 'node_modules')]});
    const {default: lighthouse, desktopConfig} = await import(url.pathToFileURL(entry).href);
    const port = Number(new URL(browser.wsEndpoint()).port);
    const medians = {};
    try {
        // The host's speed as the run before measured it, which follows the machine's load.
        let {benchmarkIndex} = await performanceRun(lighthouse, desktopConfig, port, origin + '/', 'desktop');
        for (const formFactor of ['mobile', 'desktop']) {
            const scores = [];
            for (let run = 1; run <= runs; ++run) {
                const slowdown = phoneSlowdown(benchmarkIndex);
                const result = await performanceRun(lighthouse, desktopConfig, port, origin + '/', formFactor, slowdown);
                scores.push(result.score);
                benchmarkIndex = result.benchmarkIndex;
                console.log(formFactor + ' run ' + run + ': performance ' + result.score + ' (target ' + target + ')' +
                            ', host benchmark index ' + benchmarkIndex.toFixed(0) +
                            (formFactor == 'mobile' ? ', CPU ' + slowdown.toFixed(2) + ' times slower' : ''));
                console.log('    ' + result.metrics.join(', '));
                if (formFactor == 'mobile')
                    console.log('    long tasks: ' + (result.longTasks.join(', ') || 'none'));
            }
            medians[formFactor] = median(scores);
            console.log(formFactor + ' performance, the median of ' + runs + ': ' + medians[formFactor] +
                        ' (' + scores.join(' ') + ')' + (medians[formFactor] >= target ? '' : ', under the target'));
        }
    } finally {
        await browser.close();
        server.kill('SIGTERM');
        await new Promise(function (resolve) { server.once('exit', resolve); });
        fs.rmSync(folder, {recursive: true, force: true});
    }
    console.log('');
    for (const [formFactor, score] of Object.entries(medians))
        console.log('Lighthouse ' + formFactor + ' performance / target ' + target + ': ' + (score / target).toFixed(3));
}

main().catch(function (error) {
    console.error(error);
    process.exit(1);
});
