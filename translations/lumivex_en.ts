<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Lumivex</name>
    <message>
        <source>経過時間&#x3000;</source>
        <translation>Elapsed time </translation>
    </message>
    <message>
        <source>総変化量&#x3000;</source>
        <translation>Total change </translation>
    </message>
    <message>
        <source>変化量/h&#x3000;</source>
        <translation>Change/h </translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>オブジェクト</source>
        <translation>Object</translation>
    </message>
    <message>
        <source>カウンタ</source>
        <translation>Counter</translation>
    </message>
    <message>
        <source>インスタンス</source>
        <translation>Instance</translation>
    </message>
    <message>
        <source>やっぱりやめる</source>
        <translation>Never mind</translation>
    </message>
    <message>
        <source>不明な電源プラン</source>
        <translation>Unknown power plan</translation>
    </message>
    <message>
        <source>取得できません</source>
        <translation>unavailable</translation>
    </message>
    <message>
        <source>コンピュータが見つかりません</source>
        <translation>Computer not found</translation>
    </message>
    <message>
        <source>オブジェクトが見つかりません</source>
        <translation>Object not found</translation>
    </message>
    <message>
        <source>カウンタが見つかりません</source>
        <translation>Counter not found</translation>
    </message>
    <message>
        <source>インスタンスが見つかりません</source>
        <translation>Instance not found</translation>
    </message>
    <message>
        <source>カウンタ パスが正しくありません</source>
        <translation>Invalid counter path</translation>
    </message>
    <message>
        <source>カウンタを追加できません</source>
        <translation>Cannot add the counter</translation>
    </message>
    <message>
        <source>値を取得できません</source>
        <translation>Cannot read the value</translation>
    </message>
    <message>
        <source>最大/設計</source>
        <translation>Full/design</translation>
    </message>
    <message>
        <source>現在容量</source>
        <translation>Present</translation>
    </message>
    <message>
        <source>開始/経過</source>
        <translation>Start/elapsed</translation>
    </message>
    <message>
        <source>開始時容量</source>
        <translation>At start</translation>
    </message>
    <message>
        <source>総変化量</source>
        <translation>Total change</translation>
    </message>
    <message>
        <source>変化率/時</source>
        <translation>Change/hour</translation>
    </message>
    <message>
        <source>バッテリー 基本情報</source>
        <translation>Battery basics</translation>
    </message>
    <message>
        <source>放充電量</source>
        <translation>Discharge/charge</translation>
    </message>
    <message>
        <source> （測定中）</source>
        <translation> (measuring)</translation>
    </message>
    <message>
        <source> （停止）</source>
        <translation> (stopped)</translation>
    </message>
    <message>
        <source>クリップボードにコピーしました

</source>
        <translation>Copied to the clipboard

</translation>
    </message>
    <message>
        <source>位置を固定する</source>
        <translation>Lock position</translation>
    </message>
    <message>
        <source>位置移動を可能にする</source>
        <translation>Allow moving</translation>
    </message>
    <message>
        <source>定位置へ移動</source>
        <translation>Move to</translation>
    </message>
    <message>
        <source>中上</source>
        <translation>Top center</translation>
    </message>
    <message>
        <source>右上</source>
        <translation>Top right</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>テスト(&amp;T)</source>
        <translation>&amp;Test</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>充</source>
        <comment>rate gauge caption</comment>
        <translation>CHG</translation>
    </message>
    <message>
        <source>充</source>
        <comment>charge state</comment>
        <translation>Charging</translation>
    </message>
    <message>
        <source>放</source>
        <comment>rate gauge caption</comment>
        <translation>DIS</translation>
    </message>
    <message>
        <source>放</source>
        <comment>charge state</comment>
        <translation>Discharging</translation>
    </message>
    <message>
        <source>スリープしますよ？</source>
        <translation>Sleep now?</translation>
    </message>
    <message>
        <source>休止しますよ？</source>
        <translation>Hibernate now?</translation>
    </message>
    <message>
        <source>シャットダウンしますよ？</source>
        <translation>Shut down now?</translation>
    </message>
    <message>
        <source>再起動しますよ？</source>
        <translation>Restart now?</translation>
    </message>
    <message>
        <source>省電力</source>
        <translation>Power saver</translation>
    </message>
    <message>
        <source>バランス</source>
        <translation>Balanced</translation>
    </message>
    <message>
        <source>高パフォーマンス</source>
        <translation>Performance</translation>
    </message>
    <message>
        <source>電池消費</source>
        <translation>RATE</translation>
    </message>
    <message>
        <source>Lumivex 設定</source>
        <translation>Lumivex Settings</translation>
    </message>
    <message>
        <source>自動電源プラン１</source>
        <translation>Auto plan 1</translation>
    </message>
    <message>
        <source>自動電源プラン２</source>
        <translation>Auto plan 2</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirmations</translation>
    </message>
    <message>
        <source>通知</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>ＡＣ（外部）電源接続時</source>
        <translation>On AC (external) power</translation>
    </message>
    <message>
        <source>電源プランを切り換える</source>
        <translation>Switch to</translation>
    </message>
    <message>
        <source>バッテリー駆動時</source>
        <translation>On battery</translation>
    </message>
    <message>
        <source>バッテリー駆動になった時に自動電源プランを有効にする</source>
        <translation>Turn on auto plan when on battery</translation>
    </message>
    <message>
        <source>バッテリー残量によって電源プランを切り換える</source>
        <translation>Switch plan by remaining charge</translation>
    </message>
    <message>
        <source>％ 未満の時</source>
        <translation>% if less</translation>
    </message>
    <message>
        <source>上記以外の時</source>
        <translation>Otherwise</translation>
    </message>
    <message>
        <source>電源を切る前に電源プランを変更する</source>
        <translation>Plan at power-down</translation>
    </message>
    <message>
        <source>（ スリープ・休止・シャットダウン ）</source>
        <translation>(sleep, hibernate, shutdown)</translation>
    </message>
    <message>
        <source>スリープ前に確認する</source>
        <translation>Confirm before sleep</translation>
    </message>
    <message>
        <source>休止前に確認する</source>
        <translation>Confirm before hibernation</translation>
    </message>
    <message>
        <source>シャットダウン前に確認する</source>
        <translation>Confirm before shutdown</translation>
    </message>
    <message>
        <source>再起動前に確認する</source>
        <translation>Confirm before restart</translation>
    </message>
    <message>
        <source>電源プランが変更されたら通知する</source>
        <translation>Notify plan changes</translation>
    </message>
    <message>
        <source>放電中は定期的に残量を通知する</source>
        <translation>On battery, every</translation>
    </message>
    <message>
        <source>％ 毎</source>
        <translation>%</translation>
    </message>
    <message>
        <source>充電中も通知する</source>
        <translation>Charging too</translation>
    </message>
    <message>
        <source>指定時間後に通知を消す</source>
        <translation>Dismiss after</translation>
    </message>
    <message>
        <source>秒後</source>
        <translation>sec</translation>
    </message>
    <message>
        <source>電源プラン</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>プラン確認</source>
        <translation>Check plan</translation>
    </message>
    <message>
        <source>システムカウンタ</source>
        <translation>Counter</translation>
    </message>
    <message>
        <source>識別文字</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>カウンタ値</source>
        <translation>Read value</translation>
    </message>
    <message>
        <source>電源プランが変更されました</source>
        <translation>Power plan changed</translation>
    </message>
    <message>
        <source>バッテリー残量が少なくなりました</source>
        <translation>Battery low</translation>
    </message>
    <message>
        <source>電源に接続してください</source>
        <translation>please connect the charger</translation>
    </message>
    <message>
        <source>バッテリー残量がわずかです</source>
        <translation>Battery critically low</translation>
    </message>
    <message>
        <source>すぐに電源に接続してください</source>
        <translation>connect the charger now</translation>
    </message>
    <message>
        <source>充電の上限に達しました</source>
        <translation>Charge limit reached</translation>
    </message>
    <message>
        <source>充電を停止しました</source>
        <translation>charging has stopped</translation>
    </message>
    <message>
        <source>周辺機器のバッテリー残量が少なくなりました</source>
        <translation>A device&apos;s battery is low</translation>
    </message>
    <message>
        <source>推定中</source>
        <translation>Estimating</translation>
    </message>
    <message>
        <source>上限で充電停止中</source>
        <translation>Charging paused at the limit</translation>
    </message>
    <message>
        <source>充電停止中</source>
        <translation>Not charging</translation>
    </message>
    <message>
        <source>満充電</source>
        <translation>Fully charged</translation>
    </message>
    <message>
        <source>残り時間</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>上限まで</source>
        <translation>Until the limit</translation>
    </message>
    <message>
        <source>満充電まで</source>
        <translation>Until full</translation>
    </message>
    <message>
        <source>充電状態</source>
        <translation>Charge state</translation>
    </message>
    <message>
        <source>残り %1 · %2 W</source>
        <translation>%1 left · %2 W</translation>
    </message>
    <message>
        <source>上限まで %1 · %2 W</source>
        <translation>%1 until the limit · %2 W</translation>
    </message>
    <message>
        <source>満充電まで %1 · %2 W</source>
        <translation>%1 until full · %2 W</translation>
    </message>
    <message>
        <source>見積もり</source>
        <translation>Estimate</translation>
    </message>
    <message>
        <source>バッテリー</source>
        <translation>Batteries</translation>
    </message>
    <message>
        <source>モデル</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>設計容量</source>
        <translation>Design capacity</translation>
    </message>
    <message>
        <source>満充電容量</source>
        <translation>Full capacity</translation>
    </message>
    <message>
        <source>劣化</source>
        <translation>Wear</translation>
    </message>
    <message>
        <source>サイクル数</source>
        <translation>Cycles</translation>
    </message>
    <message>
        <source>放電中</source>
        <translation>Discharging</translation>
    </message>
    <message>
        <source>充電中</source>
        <translation>Charging</translation>
    </message>
    <message>
        <source>見積もり中</source>
        <translation>Estimating</translation>
    </message>
    <message>
        <source>不明 (ガジェットが動いていません)</source>
        <translation>Unknown (the gadget is not running)</translation>
    </message>
    <message>
        <source>現在の見積もり</source>
        <translation>Estimate now</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>State</translation>
    </message>
    <message>
        <source>充電完了まで</source>
        <translation>Until full</translation>
    </message>
    <message>
        <source>電力</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>過去 3 日間の充電量と電力</source>
        <translation>Charge and rate over the last 3 days</translation>
    </message>
    <message>
        <source>この期間の記録はありません。</source>
        <translation>Nothing recorded in this period.</translation>
    </message>
    <message>
        <source>週ごとの健全性</source>
        <translation>Health by week</translation>
    </message>
    <message>
        <source>日付</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>設計容量に対する %</source>
        <translation>% of design</translation>
    </message>
    <message>
        <source>直近 90 日の傾向</source>
        <translation>Trend of the last 90 days</translation>
    </message>
    <message>
        <source>設計容量の 80 %</source>
        <translation>80 % of design</translation>
    </message>
    <message>
        <source>まだ 1 日分の記録もありません。</source>
        <translation>Not a day recorded yet.</translation>
    </message>
    <message>
        <source>傾向を出すには 14 日以上の記録が必要です。</source>
        <translation>A trend needs at least 14 days of history.</translation>
    </message>
    <message>
        <source>設計容量に対して 1 年に %1 ポイント</source>
        <translation>%1 points of design a year</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>80 % に達する見込み: %1</source>
        <translation>expected to reach 80 % on %1</translation>
    </message>
    <message>
        <source>減っていないため 80 % に達する日は出せません</source>
        <translation>not falling, so no date for 80 %</translation>
    </message>
    <message>
        <source>スリープ中の消費</source>
        <translation>Drain while asleep</translation>
    </message>
    <message>
        <source>記録されたスリープはありません。</source>
        <translation>No sleep recorded.</translation>
    </message>
    <message>
        <source>電源プロファイルごとの消費電力</source>
        <translation>Power by power profile</translation>
    </message>
    <message>
        <source>バッテリーでの記録はまだありません。</source>
        <translation>Nothing recorded on battery yet.</translation>
    </message>
    <message>
        <source>プロファイル</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>バッテリーでの時間</source>
        <translation>Hours on battery</translation>
    </message>
    <message>
        <source>平均電力</source>
        <translation>Mean power</translation>
    </message>
    <message>
        <source>満充電からの駆動時間</source>
        <translation>Runtime from full</translation>
    </message>
    <message>
        <source>見積もりの精度</source>
        <translation>How good the estimates were</translation>
    </message>
    <message>
        <source>50 % 以上から 20 % 以下までの放電がまだ記録されていません。</source>
        <translation>No discharge from 50 % or more down to 20 % or less recorded yet.</translation>
    </message>
    <message>
        <source>比べた放電</source>
        <translation>Discharges compared</translation>
    </message>
    <message>
        <source>最大の誤差</source>
        <translation>Worst error</translation>
    </message>
    <message>
        <source>バッテリー レポート</source>
        <translation>Battery report</translation>
    </message>
    <message>
        <source>バッテリー レポート...</source>
        <translation>Battery report...</translation>
    </message>
    <message>
        <source>バッテリーの記録がまだないため、レポートを作れません</source>
        <translation>No battery history yet, so there is no report to make</translation>
    </message>
    <message>
        <source>前回のスリープ</source>
        <translation>Last sleep</translation>
    </message>
    <message>
        <source>はい</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>いいえ</source>
        <translation>No</translation>
    </message>
    <message>
        <source>スリープごとの消費電力</source>
        <translation>Drain per sleep</translation>
    </message>
    <message>
        <source>スリープの開始</source>
        <translation>Start of the sleep</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>長さ</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>消費電力</source>
        <translation>Drain</translation>
    </message>
    <message>
        <source>1 時間あたり</source>
        <translation>Per hour</translation>
    </message>
    <message>
        <source>電源接続</source>
        <translation>On mains</translation>
    </message>
    <message>
        <source>ガジェットから</source>
        <translation>From the gadget</translation>
    </message>
    <message>
        <source>スリープ前</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>スリープ後</source>
        <translation>After</translation>
    </message>
    <message>
        <source>バッテリーの記録を読めないため、レポートを作れません</source>
        <translation>The battery history cannot be read, so there is no report to make</translation>
    </message>
    <message>
        <source>バッテリーの記録にガジェットのものでないオブジェクトがあるため、読みませんでした</source>
        <translation>The battery history holds objects that are not the gadget&apos;s own, so it was not read</translation>
    </message>
    <message>
        <source>バッテリーの記録が大きすぎるため、レポートを作れません</source>
        <translation>The battery history is too large for a report</translation>
    </message>
    <message>
        <source>記録の日数は %1〜%2 の数で入力してください</source>
        <translation>Enter the days as a number from %1 to %2</translation>
    </message>
    <message>
        <source>1時間毎の日数は 1分毎の日数以上にしてください</source>
        <translation>Keep hourly samples at least as long as minute ones</translation>
    </message>
    <message>
        <source>警告の残量は %1〜%2 の数で入力してください</source>
        <translation>Enter the alert levels as numbers from %1 to %2</translation>
    </message>
    <message>
        <source>秒数は %1〜%2 の数で入力してください</source>
        <translation>Enter the seconds as a number from %1 to %2</translation>
    </message>
    <message>
        <source>このバッテリーまたはシステムでは使えません</source>
        <translation>Not available for this battery or system</translation>
    </message>
    <message>
        <source>切り換えています…</source>
        <translation>Switching…</translation>
    </message>
    <message>
        <source>許可されなかったため、そのままです</source>
        <translation>Not allowed: left as it was</translation>
    </message>
    <message>
        <source>切り換えられませんでした</source>
        <translation>Could not be switched</translation>
    </message>
    <message>
        <source>なにもしない</source>
        <translation>Nothing</translation>
    </message>
    <message>
        <source>スリープ</source>
        <translation>Sleep</translation>
    </message>
    <message>
        <source>休止状態</source>
        <translation>Hibernate</translation>
    </message>
    <message>
        <source>シャットダウン</source>
        <translation>Shut down</translation>
    </message>
    <message>
        <source>1分毎の記録を残す日数</source>
        <translation>Days of minute samples</translation>
    </message>
    <message>
        <source>1時間毎の記録を残す日数</source>
        <translation>Days of hourly samples</translation>
    </message>
    <message>
        <source>残量が少ない時に警告する残量（％）</source>
        <translation>Low battery alert level (%)</translation>
    </message>
    <message>
        <source>残量がわずかな時に警告する残量（％）</source>
        <translation>Critical battery alert level (%)</translation>
    </message>
    <message>
        <source>周辺機器の残量を警告する残量（％）</source>
        <translation>Peripheral battery alert level (%)</translation>
    </message>
    <message>
        <source>残量がわずかな時の動作</source>
        <translation>Action at the critical level</translation>
    </message>
    <message>
        <source>動作までの秒数</source>
        <translation>Seconds before the action</translation>
    </message>
    <message>
        <source>充電の上限の状態</source>
        <translation>Charge limit state</translation>
    </message>
    <message>
        <source>入力の誤り</source>
        <translation>Input error</translation>
    </message>
    <message>
        <source>充電を上限で止める</source>
        <translation>Stop charging at the limit</translation>
    </message>
    <message>
        <source>残り %1</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>上限まで %1</source>
        <translation>%1 until the limit</translation>
    </message>
    <message>
        <source>満充電まで %1</source>
        <translation>%1 until full</translation>
    </message>
    <message>
        <source>%1 時間 %2 分</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>概要</source>
        <translation>Summary</translation>
    </message>
    <message>
        <source>1 年に %1 ポイント</source>
        <translation>%1 points a year</translation>
    </message>
    <message>
        <source>健全性 (設計容量に対して)</source>
        <translation>Health (of design capacity)</translation>
    </message>
    <message>
        <source>満充電での駆動時間</source>
        <translation>Runtime on a full charge</translation>
    </message>
    <message>
        <source>ふだんの %1 で、空になるまで</source>
        <translation>at your usual %1, to empty</translation>
    </message>
    <message>
        <source>3 時間以上のスリープがありません</source>
        <translation>no sleep of 3 hours or more</translation>
    </message>
    <message>
        <source>%1 から %2</source>
        <translation>%2 from %1</translation>
    </message>
    <message>
        <source>昨夜のスリープ</source>
        <translation>Last night&apos;s sleep</translation>
    </message>
    <message>
        <source>充電の上限</source>
        <translation>Charge limit</translation>
    </message>
    <message>
        <source>オン</source>
        <translation>On</translation>
    </message>
    <message>
        <source>オフ</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>バッテリーの記録（次回の起動から）</source>
        <translation>Battery history (from the next start)</translation>
    </message>
    <message>
        <source>記録する</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>1分毎</source>
        <translation>Per minute</translation>
    </message>
    <message>
        <source>日</source>
        <translation>days</translation>
    </message>
    <message>
        <source>1時間毎</source>
        <translation>Per hour</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Alerts</translation>
    </message>
    <message>
        <source>少ない</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>％</source>
        <translation>%</translation>
    </message>
    <message>
        <source>わずか</source>
        <translation>Critical</translation>
    </message>
    <message>
        <source>周辺機器</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>わずかな時</source>
        <translation>At critical</translation>
    </message>
    <message>
        <source>充電の上限に達したら通知する</source>
        <translation>Tell when charging stops at the limit</translation>
    </message>
    <message>
        <source>通知領域のアイコンで残量を示す</source>
        <translation>Show the charge in the tray icon</translation>
    </message>
    <message>
        <source>適用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>%1 秒後にスリープします</source>
        <translation>Sleeping in %1 s</translation>
    </message>
    <message>
        <source>スリープを取りやめました</source>
        <translation>Sleep cancelled</translation>
    </message>
    <message>
        <source>スリープできませんでした</source>
        <translation>Could not sleep</translation>
    </message>
    <message>
        <source>%1 秒後に休止状態にします</source>
        <translation>Hibernating in %1 s</translation>
    </message>
    <message>
        <source>休止状態を取りやめました</source>
        <translation>Hibernation cancelled</translation>
    </message>
    <message>
        <source>休止状態にできませんでした</source>
        <translation>Could not hibernate</translation>
    </message>
    <message>
        <source>%1 秒後にシャットダウンします</source>
        <translation>Shutting down in %1 s</translation>
    </message>
    <message>
        <source>シャットダウンを取りやめました</source>
        <translation>Shutdown cancelled</translation>
    </message>
    <message>
        <source>シャットダウンできませんでした</source>
        <translation>Could not shut down</translation>
    </message>
    <message>
        <source>バッテリー</source>
        <comment>settings page</comment>
        <translation>Battery</translation>
    </message>
    <message>
        <source>「わずか」は「少ない」以下にしてください（0 で通知しません）</source>
        <translation>Set Critical no higher than Low (0 turns it off)</translation>
    </message>
    <message>
        <source>メニューを開く</source>
        <translation>open the menu</translation>
    </message>
    <message>
        <source>パネルを隠す</source>
        <translation>hide the panel</translation>
    </message>
    <message>
        <source>電池の欄を開く、閉じる</source>
        <translation>open or close the battery column</translation>
    </message>
    <message>
        <source>CPU とメモリの欄を開く、閉じる</source>
        <translation>open or close the processor and memory column</translation>
    </message>
    <message>
        <source>周辺機器の欄を開く、閉じる</source>
        <translation>open or close the peripherals column</translation>
    </message>
    <message>
        <source>電源プランの欄を開く、閉じる</source>
        <translation>open or close the power plan column</translation>
    </message>
    <message>
        <source>電源操作の欄を開く、閉じる</source>
        <translation>open or close the power column</translation>
    </message>
    <message>
        <source>電池の一覧と測定を開く</source>
        <translation>open the battery list and the measurement</translation>
    </message>
    <message>
        <source>電源プランを自動で切り換える</source>
        <translation>switch the power plan automatically</translation>
    </message>
    <message>
        <source>省電力にする</source>
        <translation>switch to power saver</translation>
    </message>
    <message>
        <source>バランスにする</source>
        <translation>switch to balanced</translation>
    </message>
    <message>
        <source>高パフォーマンスにする</source>
        <translation>switch to performance</translation>
    </message>
    <message>
        <source>今すぐスリープ</source>
        <translation>sleep now</translation>
    </message>
    <message>
        <source>今すぐ休止</source>
        <translation>hibernate now</translation>
    </message>
    <message>
        <source>電源を切る</source>
        <translation>shut down</translation>
    </message>
    <message>
        <source>再起動する</source>
        <translation>restart</translation>
    </message>
    <message>
        <source>一覧と測定を閉じる</source>
        <translation>close the battery list and the measurement</translation>
    </message>
    <message>
        <source>測定を始める</source>
        <translation>start measuring</translation>
    </message>
    <message>
        <source>測定を止める</source>
        <translation>stop measuring</translation>
    </message>
    <message>
        <source>測定を消す</source>
        <translation>clear the measurement</translation>
    </message>
    <message>
        <source>スリープの前に測定を始め直す</source>
        <translation>measure afresh before each sleep</translation>
    </message>
    <message>
        <source>測定の結果をコピーする</source>
        <translation>copy the measurement</translation>
    </message>
    <message>
        <source>ブラウザーを起動できませんでした。レポートは %1 にあります</source>
        <translation>No browser could be started; the report is at %1</translation>
    </message>
    <message>
        <source>Lumivex テスト</source>
        <translation>Lumivex Test</translation>
    </message>
    <message>
        <source> , </source>
        <comment>between a charge and what follows it</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>シリアル番号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>充電量</source>
        <translation>Charge</translation>
    </message>
    <message>
        <source>%1 % までの残り時間</source>
        <translation>Time left to %1 %</translation>
    </message>
    <message>
        <source>空までの残り時間</source>
        <translation>Time left to empty</translation>
    </message>
    <message>
        <source>時刻 (%1)</source>
        <translation>Time (%1)</translation>
    </message>
    <message>
        <source>電源につないだ</source>
        <translation>Plugged in</translation>
    </message>
    <message>
        <source>電源を外した</source>
        <translation>Unplugged</translation>
    </message>
    <message>
        <source>過去 3 日間の充電量</source>
        <translation>Charge over the last 3 days</translation>
    </message>
    <message>
        <source>充電量 (%)</source>
        <translation>Charge (%)</translation>
    </message>
    <message>
        <source>過去 3 日間の電力 (5 分平均)</source>
        <translation>Rate over the last 3 days (5-minute mean)</translation>
    </message>
    <message>
        <source>電力 (W)</source>
        <translation>Rate (W)</translation>
    </message>
    <message>
        <source>充電していない (上限で保持・満充電・充電停止中)</source>
        <translation>Not charging (held at the limit, full, or paused)</translation>
    </message>
    <message>
        <source>電力 (5 分平均、充電がプラス、放電がマイナス)</source>
        <translation>Rate (5-minute mean; charging above 0, discharging below)</translation>
    </message>
    <message>
        <source>0 W</source>
        <translation>0 W</translation>
    </message>
    <message>
        <source>週ごとの満充電容量 (設計容量に対する %)</source>
        <translation>Full capacity each week (% of design)</translation>
    </message>
    <message>
        <source>消費電力 (mW)</source>
        <translation>Drain (mW)</translation>
    </message>
    <message>
        <source>週ごとのまとめ</source>
        <translation>Each week</translation>
    </message>
    <message>
        <source>週 (月曜から)</source>
        <translation>Week (from Monday)</translation>
    </message>
    <message>
        <source>回数</source>
        <translation>Sleeps</translation>
    </message>
    <message>
        <source>合計の長さ</source>
        <translation>Total length</translation>
    </message>
    <message>
        <source>平均消費電力</source>
        <translation>Mean drain</translation>
    </message>
    <message>
        <source>直近 %1 回を新しい順に示します (全 %2 回。すべて --battery-report --json にあります)。</source>
        <translation>The last %1, newest first (of %2; --battery-report --json lists them all).</translation>
    </message>
    <message>
        <source>電源につながっていたスリープと、前後の記録がそろわないスリープには消費電力を出しません。1 時間あたりは満充電容量に対する割合です。</source>
        <translation>A sleep on mains, or without a reading on each side, has no drain. Per hour is a share of the full capacity.</translation>
    </message>
    <message>
        <source>平均電力 (W)</source>
        <translation>Mean rate (W)</translation>
    </message>
    <message>
        <source>30 分未満のプロファイルには数値を出しません。満充電からの駆動時間は空になるまでです。</source>
        <translation>A profile used for less than 30 minutes has no figures. The runtime from full runs to empty.</translation>
    </message>
    <message>
        <source>放電ごとの誤差</source>
        <translation>Error of each discharge</translation>
    </message>
    <message>
        <source>放電の始まり</source>
        <translation>Start of the discharge</translation>
    </message>
    <message>
        <source>誤差 (%)</source>
        <translation>Error (%)</translation>
    </message>
    <message>
        <source>長め: 実際より長く見積もった</source>
        <translation>Long: the estimate promised more time than there was</translation>
    </message>
    <message>
        <source>短め: 実際のほうが長く持った</source>
        <translation>Short: the battery lasted longer than the estimate</translation>
    </message>
    <message>
        <source>0 %: 見積もりどおり</source>
        <translation>0 %: as estimated</translation>
    </message>
    <message>
        <source>かたより (中央値)</source>
        <translation>Bias (median)</translation>
    </message>
    <message>
        <source>%1 % 長め</source>
        <translation>%1 % long</translation>
    </message>
    <message>
        <source>%1 % 短め</source>
        <translation>%1 % short</translation>
    </message>
    <message>
        <source>誤差の大きさの中央値</source>
        <translation>Median size of the error</translation>
    </message>
    <message>
        <source>各放電の 10 % ごとに示した残り時間を、実際にかかった時間と比べています。残り時間は %1 % まで (0 % なら空まで) の見積もりです。</source>
        <translation>The time left shown at each 10 % step of a discharge against the time it really took. The time left runs to %1 % (to empty at 0 %).</translation>
    </message>
    <message>
        <source>作成: %1 · 時刻は %2</source>
        <translation>Made %1 · times in %2</translation>
    </message>
    <message>
        <source>最大の消費</source>
        <translation>Largest consumer</translation>
    </message>
    <message>
        <source>アプリ</source>
        <translation>Application</translation>
    </message>
    <message>
        <source>電力量</source>
        <translation>Energy</translation>
    </message>
    <message>
        <source>割合</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>バッテリーでの使用時間</source>
        <translation>Time used on battery</translation>
    </message>
    <message>
        <source>CPU 時間</source>
        <translation>CPU time</translation>
    </message>
    <message>
        <source>前回の放電 (%1 から)</source>
        <translation>Last discharge (from %1)</translation>
    </message>
    <message>
        <source>合計</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>この期間のバッテリーでの記録はありません。</source>
        <translation>Nothing was recorded on battery in this period.</translation>
    </message>
    <message>
        <source>待機</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>システムとその他</source>
        <translation>System and others</translation>
    </message>
    <message>
        <source>アプリごとの電力</source>
        <translation>Energy by application</translation>
    </message>
    <message>
        <source>今日</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>過去 7 日間</source>
        <translation>Last 7 days</translation>
    </message>
    <message>
        <source>前回の放電</source>
        <translation>Last discharge</translation>
    </message>
    <message>
        <source>プロセッサーの使用時間による見積もりです。待機は静かなときの電力の分で、画面・無線・GPU の電力は待機またはシステムとその他に入ります。</source>
        <translation>An estimate by processor time. Idle is the power drawn at rest; the display, the radios and the GPU count as idle or as system and others.</translation>
    </message>
</context>
</TS>
